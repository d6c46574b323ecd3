#include "platform/ProtectedData.h"

#include "platform/Descriptor.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

// The protected form of a value:
//
//   0x01 'P' 'D' '1' ':'  base64( nonce[12] | ciphertext[n] | tag[16] )
//
// AES-256-GCM with a fresh random nonce per value; the five marker bytes are the associated data,
// so the form cannot be relabelled. The control byte 0x01 cannot be typed into any field, so a
// plain value of earlier versions never starts with the marker. Base64 keeps the form a plain
// text, which the record files store like any other string; a password of 35 characters takes
// 5 + 108 bytes, well inside the 255 bytes of an 8-bit length prefix.
constexpr std::string_view kMarker{"\x01PD1:", 5};
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// Longer values are no passwords; refusing them bounds the work on a damaged file.
constexpr std::size_t kMaxStored = 1 << 16;

using Key = std::array<unsigned char, kKeySize>;
using Bytes = std::vector<unsigned char>;

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

struct KeyStore {
    std::mutex mutex;
    fs::path file;
    std::optional<Key> key;

    void Forget() {
        if (key)
            OPENSSL_cleanse(key->data(), key->size());
        key.reset();
    }
};

KeyStore& Store() {
    static KeyStore store;
    return store;
}

// Repeats a read or write until every byte has moved; either may move fewer bytes than asked.
template <typename Step> bool MoveAll(std::size_t size, Step step) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = step(done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, unsigned char* buffer, std::size_t size) {
    return MoveAll(size, [&](std::size_t done) { return ::read(fd, buffer + done, size - done); });
}

bool WriteAll(int fd, const unsigned char* buffer, std::size_t size) {
    return MoveAll(size, [&](std::size_t done) { return ::write(fd, buffer + done, size - done); });
}

// Reads the key; a file that is no regular file of exactly the key's size yields nothing.
std::optional<Key> LoadKey(const fs::path& file) {
    const Descriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size != static_cast<off_t>(kKeySize))
        return std::nullopt;
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        ::fchmod(fd.get(), S_IRUSR | S_IWUSR);
    Key key{};
    if (!ReadAll(fd.get(), key.data(), key.size())) {
        OPENSSL_cleanse(key.data(), key.size());
        return std::nullopt;
    }
    return key;
}

// Writes a new key beside the final name and links it into place, so that two programs starting
// at once agree on one key and nobody ever reads a half-written one.
std::optional<Key> CreateKey(const fs::path& file) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    Key key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        return std::nullopt;
    const fs::path temp = file.string() + ".new-" + std::to_string(::getpid());
    bool written = false;
    {
        const Descriptor fd(::open(
            temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
        written =
            fd.get() >= 0 && WriteAll(fd.get(), key.data(), key.size()) && ::fsync(fd.get()) == 0;
    }
    const bool linked = written && ::link(temp.c_str(), file.c_str()) == 0;
    fs::remove(temp, error);
    OPENSSL_cleanse(key.data(), key.size());
    // Whoever linked first wins; everyone reads the key that is in place.
    return (linked || fs::exists(file, error)) ? LoadKey(file) : std::nullopt;
}

// The key, read once; with create a missing or unreadable key file is replaced by a new one (a
// damaged one is kept beside).
std::optional<Key> CurrentKey(bool create) {
    KeyStore& store = Store();
    std::lock_guard lock(store.mutex);
    if (store.key || store.file.empty())
        return store.key;
    store.key = LoadKey(store.file);
    if (!store.key && create) {
        std::error_code error;
        if (fs::exists(store.file, error))
            fs::rename(store.file, store.file.string() + ".unreadable", error);
        store.key = CreateKey(store.file);
    }
    return store.key;
}

std::string Base64Encode(const Bytes& bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(n));
    return text;
}

std::optional<Bytes> Base64Decode(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    Bytes bytes(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0)
        return std::nullopt;
    std::size_t padding = 0;
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '=' && padding < 2; --i)
        ++padding;
    bytes.resize(static_cast<std::size_t>(n) - padding);
    return bytes;
}

const unsigned char* MarkerBytes() {
    return reinterpret_cast<const unsigned char*>(kMarker.data());
}

std::optional<Bytes> Encrypt(const Key& key, std::string_view plain) {
    Bytes sealed(kNonceSize + plain.size() + kTagSize);
    unsigned char* nonce = sealed.data();
    unsigned char* body = nonce + kNonceSize;
    unsigned char* tag = body + plain.size();
    const Cipher context(EVP_CIPHER_CTX_new());
    int length = 0;
    const bool ok =
        context && RAND_bytes(nonce, static_cast<int>(kNonceSize)) == 1 &&
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
        EVP_EncryptUpdate(context.get(), nullptr, &length, MarkerBytes(),
                          static_cast<int>(kMarker.size())) == 1 &&
        EVP_EncryptUpdate(context.get(), body, &length,
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), body + length, &length) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag) ==
            1;
    if (!ok)
        return std::nullopt;
    return sealed;
}

std::optional<std::string> Decrypt(const Key& key, const Bytes& sealed) {
    if (sealed.size() < kNonceSize + kTagSize)
        return std::nullopt;
    const std::size_t size = sealed.size() - kNonceSize - kTagSize;
    const unsigned char* nonce = sealed.data();
    const unsigned char* body = nonce + kNonceSize;
    Bytes tag(body + size, body + size + kTagSize);
    std::string plain(size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    const Cipher context(EVP_CIPHER_CTX_new());
    int length = 0;
    const bool ok =
        context &&
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length, MarkerBytes(),
                          static_cast<int>(kMarker.size())) == 1 &&
        EVP_DecryptUpdate(context.get(), out, &length, body, static_cast<int>(size)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                            tag.data()) == 1 &&
        EVP_DecryptFinal_ex(context.get(), out + length, &length) == 1;
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

} // namespace

void SetProtectionKeyFile(const fs::path& file) {
    KeyStore& store = Store();
    std::lock_guard lock(store.mutex);
    if (store.file == file)
        return;
    store.Forget();
    store.file = file;
}

bool IsProtected(std::string_view stored) {
    return stored.substr(0, kMarker.size()) == kMarker;
}

bool Protect(std::string_view plain, std::string& stored) {
    stored.clear();
    if (plain.empty())
        return true;
    if (plain.size() > kMaxStored)
        return false;
    std::optional<Key> key = CurrentKey(true);
    if (!key)
        return false;
    const std::optional<Bytes> sealed = Encrypt(*key, plain);
    OPENSSL_cleanse(key->data(), key->size());
    if (!sealed)
        return false;
    stored.assign(kMarker);
    stored += Base64Encode(*sealed);
    return true;
}

bool Unprotect(std::string_view stored, std::string& plain) {
    plain.clear();
    if (!IsProtected(stored)) {
        plain.assign(stored);
        return true;
    }
    if (stored.size() > kMaxStored)
        return false;
    const std::optional<Bytes> sealed = Base64Decode(stored.substr(kMarker.size()));
    if (!sealed)
        return false;
    std::optional<Key> key = CurrentKey(false);
    if (!key)
        return false;
    std::optional<std::string> opened = Decrypt(*key, *sealed);
    OPENSSL_cleanse(key->data(), key->size());
    if (!opened)
        return false;
    plain = std::move(*opened);
    return true;
}

} // namespace platform
