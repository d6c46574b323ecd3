/*
 * Tests the update scripts of the service over plain HTTP: the check page, get-update.php with the
 * file list, folder list and signed manifest of a published version, and download.php serving a
 * file in pieces. Each test writes a 600000-byte random program.bin and a 5-byte info.wav beside
 * the service's data folder, and the tests publish them through the fixture. Replies are read with
 * Records, so binary data exercises the record escaping end to end. Signatures are checked with
 * OpenSSL's Ed25519 against the public key the fixture reports.
 */
#include "service/Crypto.h"
#include "tests/service/ServiceClient.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <random>

namespace {

std::string HexToBytes(const std::string& hex) {
    std::string bytes;
    // Reads two hex digits at a time; an odd trailing digit is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Ed25519 verification with the public key as the client holds it (64 hex characters).
bool SignatureValid(const std::string& publicKeyHex, const std::string& message,
                    const std::string& signatureHex) {
    const std::string key = HexToBytes(publicKeyHex);
    const std::string signature = HexToBytes(signatureHex);
    // EVP_PKEY_new_raw_public_key returns null for a key of the wrong length, and the function
    // then returns false without verifying.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(key.data()), key.size()),
        EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, so the init passes null for it and EVP_DigestVerify checks
    // the whole message in one call. The signature must be 64 bytes, which is 128 hex characters.
    return pkey && ctx && signature.size() == 64 &&
           EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

class UpdateTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Random bytes, with the record's own markers where the pieces meet and at the end.
        std::mt19937 random(409);
        big.resize(600000);
        for (char& c : big) {
            c = static_cast<char>(random() & 0xff);
        }
        // Bytes 249998 and 249999 become ":]" and byte 250000 a backslash. The marker thus ends
        // the first 250000-byte piece and the backslash starts the second.
        big.replace(249998, 3, ":]\\");
        // Bytes 500000 and 500001, the start of the third piece, become "]:".
        big.replace(500000, 2, "]:");
        // The file's last byte, and so the last byte of the final piece's value, is a backslash.
        big.back() = '\\';
        small = "Zvuk\n";
        WriteFile(folder() / "program.bin", big);
        WriteFile(folder() / "info.wav", small);
    }

    std::filesystem::path folder() const { return service.dataFolder().parent_path(); }

    static void WriteFile(const std::filesystem::path& path, const std::string& content) {
        // Binary mode writes the bytes unchanged, without newline translation.
        std::ofstream(path, std::ios::binary) << content;
    }

    std::string big;
    std::string small;
};

TEST_F(UpdateTest, TestPageAnswersTheCheckString) {
    auto reply = client.GetHttp("/api/test.php");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "[ServerCheck:1:]");
}

TEST_F(UpdateTest, NothingNewerGivesAnErrorText) {
    auto reply = client.GetHttp("/api/get-update.php?Version=409&AppID=15&AppPrefix=dorin");
    ASSERT_TRUE(reply);
    // With nothing published, version 409 gets only an ErrorCode record, in Windows-1250.
    EXPECT_EQ(Record(reply->body, "ErrorCode"),
              Win1250("Pro vaši verzi programu není k dispozici žádná novější verze."));
    EXPECT_FALSE(HasRecord(reply->body, "NewVersion"));
}

TEST_F(UpdateTest, APublishedUpdateIsSignedAndDownloadsInThreePieces) {
    ASSERT_TRUE(service.PublishUpdate(
        410, {{folder() / "program.bin", "?"}, {folder() / "info.wav", "Sounds\\Cz"}}));
    auto check = client.GetHttp("/api/get-update.php?Version=409&AppID=15&AppPrefix=dorin");
    ASSERT_TRUE(check);
    const std::string& body = check->body;
    EXPECT_FALSE(HasRecord(body, "ErrorCode"));
    EXPECT_EQ(Record(body, "NewVersion"), "410");
    EXPECT_EQ(Record(body, "FileList"), "program.bin;info.wav;");
    EXPECT_EQ(Record(body, "FolderList"), "?;Sounds\\Cz;");
    const std::string manifest = Record(body, "Manifest");
    // The manifest is a header line, a version line, then one tab-separated line per file in
    // publication order: SHA-256, size (600000 and 5), folder, name.
    EXPECT_EQ(manifest, "DorinUpdate 1\nversion\t410\nfile\t" + kalvera::Sha256Hex(big) +
                            "\t600000\t?\tprogram.bin\nfile\t" + kalvera::Sha256Hex(small) +
                            "\t5\tSounds\\Cz\tinfo.wav\n");
    const std::string signature = Record(body, "ManifestSignature");
    EXPECT_EQ(signature.size(), 128u);
    EXPECT_TRUE(SignatureValid(service.updatePublicKey(), manifest, signature));
    // One appended space makes verification fail, so the signature covers the manifest text
    // exactly.
    EXPECT_FALSE(SignatureValid(service.updatePublicKey(), manifest + " ", signature));

    std::string downloaded;
    // 600000 bytes at MaxLength 250000 come as 250000, 250000 and 100000, with Finished set only
    // on the last. Each From is the count already downloaded.
    const int expectedFinished[] = {0, 0, 1};
    const std::size_t expectedLength[] = {250000, 250000, 100000};
    for (int piece = 0; piece < 3; ++piece) {
        auto reply = client.GetHttp("/api/download.php?File=program.bin&Version=410&From=" +
                                    std::to_string(downloaded.size()) +
                                    "&MaxLength=250000&AppID=15&AppPrefix=dorin");
        ASSERT_TRUE(reply);
        EXPECT_EQ(Record(reply->body, "FileSize"), "600000");
        EXPECT_EQ(Record(reply->body, "DataLength"), std::to_string(expectedLength[piece]));
        EXPECT_EQ(Record(reply->body, "Finished"), std::to_string(expectedFinished[piece]));
        const std::string data = Record(reply->body, "Data");
        EXPECT_EQ(data.size(), expectedLength[piece]);
        downloaded += data;
    }
    EXPECT_TRUE(downloaded == big);
    EXPECT_EQ(kalvera::Sha256Hex(downloaded), kalvera::Sha256Hex(big));

    // A client that is already at the version gets nothing.
    auto current = client.GetHttp("/api/get-update.php?Version=410&AppID=15&AppPrefix=dorin");
    ASSERT_TRUE(current);
    EXPECT_TRUE(HasRecord(current->body, "ErrorCode"));
}

TEST_F(UpdateTest, ADownloadOutsideThePublishedFilesGetsAnErrorCode) {
    ASSERT_TRUE(service.PublishUpdate(410, {{folder() / "info.wav", "?"}}));
    // Refused are a file outside this publication, an unpublished version, a name with "..", From
    // 6 past the 5-byte end, a negative From, a zero MaxLength and a non-numeric From.
    const char* targets[] = {
        "/api/download.php?File=program.bin&Version=410&From=0&MaxLength=250000",
        "/api/download.php?File=info.wav&Version=411&From=0&MaxLength=250000",
        "/api/download.php?File=../data/kalvera.db&Version=410&From=0&MaxLength=250000",
        "/api/download.php?File=info.wav&Version=410&From=6&MaxLength=250000",
        "/api/download.php?File=info.wav&Version=410&From=-1&MaxLength=250000",
        "/api/download.php?File=info.wav&Version=410&From=0&MaxLength=0",
        "/api/download.php?File=info.wav&Version=410&From=x&MaxLength=10",
    };
    for (const char* target : targets) {
        auto reply = client.GetHttp(target);
        ASSERT_TRUE(reply) << target;
        EXPECT_TRUE(HasRecord(reply->body, "ErrorCode")) << target;
        EXPECT_FALSE(HasRecord(reply->body, "Data")) << target;
    }
    // From equal to the size, 5, is no error: it gives zero bytes and Finished 1, unlike From 6.
    auto end = client.GetHttp("/api/download.php?File=info.wav&Version=410&From=5&MaxLength=9");
    ASSERT_TRUE(end);
    EXPECT_EQ(Record(end->body, "DataLength"), "0");
    EXPECT_EQ(Record(end->body, "Finished"), "1");
}

TEST_F(UpdateTest, PublishingRefusesNamesAndFoldersThatCouldLeaveTheProgramFolder) {
    WriteFile(folder() / "a b.exe", small);
    WriteFile(folder() / ".hidden", small);
    // Refused are the folders "..", one that climbs with "..", absolute Windows and Unix paths and
    // an empty one. So are file names with a space or a leading dot, the same file twice, and a
    // file that does not exist.
    const std::vector<std::pair<std::filesystem::path, std::string>> refused[] = {
        {{folder() / "info.wav", ".."}},
        {{folder() / "info.wav", "Sounds\\..\\.."}},
        {{folder() / "info.wav", "C:\\Windows"}},
        {{folder() / "info.wav", "/etc"}},
        {{folder() / "info.wav", ""}},
        {{folder() / "a b.exe", "?"}},
        {{folder() / ".hidden", "?"}},
        {{folder() / "info.wav", "?"}, {folder() / "info.wav", "Sounds"}},
        {{folder() / "missing.bin", "?"}},
    };
    for (const auto& files : refused) {
        EXPECT_FALSE(service.PublishUpdate(411, files)) << files.front().second;
    }
    // As every attempt was refused, version 409 still sees no update.
    auto check = client.GetHttp("/api/get-update.php?Version=409&AppID=15&AppPrefix=dorin");
    ASSERT_TRUE(check);
    EXPECT_TRUE(HasRecord(check->body, "ErrorCode"));
}

} // namespace
