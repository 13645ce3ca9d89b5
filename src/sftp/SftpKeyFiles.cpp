// Private key files in ~/.ssh, and the SSH agent's socket.
#include "sftp/SftpKeyFiles.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>

std::vector<std::string> ExistingKeyFiles(const std::string& Folder) {
    std::string folder = Folder;
    if (folder.empty()) {
        const char* home = std::getenv("HOME");
        folder = std::string(home ? home : "") + "/.ssh";
    }
    std::vector<std::string> files;
    for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
        const std::string path = folder + "/" + name;
        if (access(path.c_str(), R_OK) == 0) files.push_back(path);
    }
    return files;
}

bool KeyFileEncrypted(const std::string& Path) {
    std::ifstream in(Path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string key = text.str();
    if (key.find("ENCRYPTED") != std::string::npos) return true;
    const std::string begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    const std::size_t at = key.find(begin);
    if (at == std::string::npos) return false;
    // The cipher name is the first field after the magic: a few bytes of
    // base64 are enough.
    std::string body;
    for (std::size_t i = at + begin.size(); i < key.size() && body.size() < 64; ++i)
        if (key[i] != '\n' && key[i] != '\r') body += key[i];
    body.resize(body.size() / 4 * 4);
    unsigned char raw[64] = {};
    const int n = EVP_DecodeBlock(raw, reinterpret_cast<const unsigned char*>(body.data()),
                                  static_cast<int>(body.size()));
    const std::string magic("openssh-key-v1\0", 15);
    if (n < 19 || std::string(reinterpret_cast<char*>(raw), 15) != magic) return false;
    const std::uint32_t len = (std::uint32_t(raw[15]) << 24) | (std::uint32_t(raw[16]) << 16) |
                              (std::uint32_t(raw[17]) << 8) | raw[18];
    if (len == 0 || 19 + len > static_cast<std::uint32_t>(n)) return true;
    return std::string(reinterpret_cast<char*>(raw + 19), len) != "none";
}

long AgentSend(int Fd, const void* Buffer, std::size_t Length) {
    ssize_t n;
    do {
        n = ::send(Fd, Buffer, Length, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -errno : n;
}

long AgentReceive(int Fd, void* Buffer, std::size_t Length) {
    ssize_t n;
    do {
        n = ::recv(Fd, Buffer, Length, 0);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -errno : n;
}
