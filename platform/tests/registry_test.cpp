/*
 * Checks a registry kept in a text file: values and keys round-trip, damaged lines are dropped,
 * and changes made by threads and other processes are neither missed nor lost. The fixture gives
 * each of its tests a temporary store and a Registry opened on it; results are read back through
 * that object, through a second Registry on the same path, or from the file itself. Tests that
 * need another process fork one and pass its result back through the exit status.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <span>
#include <thread>

#include "platform/testing/TestSupport.h"

namespace platform {
namespace {

const std::wstring kKey = L"Software\\Tessal";

class RegistryTest : public testing::Test {
  protected:
    // Declared before registry_, so the temporary store is set up before CurrentUser() looks for
    // one, and is torn down after registry_.
    testing_support::TempRegistry store_;
    Registry registry_ = Registry::CurrentUser();
};

TEST_F(RegistryTest, CurrentUserUsesTheStoreTheEnvironmentNames) {
    EXPECT_EQ(registry_.StoreFile(), store_.StoreFile());
}

TEST_F(RegistryTest, ValuesRoundTripWithTheirTypes) {
    // The fourth string is given its length, 3 + 1 + 6 = 10, to keep the embedded nul; without it
    // the text would end at "nul".
    const std::wstring strings[] = {L"", L"plain", L"quote \" back\\slash \n\r\t end",
                                    std::wstring(L"nul\0inside", 10), L"\u00E9\U0001F600"};
    std::vector<std::uint8_t> allBytes(256);
    for (int i = 0; i < 256; ++i)
        allBytes[i] = static_cast<std::uint8_t>(i);
    const std::vector<std::uint8_t> binaries[] = {{}, allBytes};
    const std::uint32_t dwords[] = {0, 1, 0xFFFFFFFF};

    for (const std::uint32_t value : dwords) {
        ASSERT_TRUE(registry_.SetDword(kKey, L"Dword", value));
        EXPECT_EQ(registry_.GetDword(kKey, L"Dword"), value);
    }
    for (const std::wstring& value : strings) {
        ASSERT_TRUE(registry_.SetString(kKey, L"Str \"name\"", value));
        EXPECT_EQ(registry_.GetString(kKey, L"Str \"name\""), value);
    }
    for (const auto& value : binaries) {
        ASSERT_TRUE(registry_.SetBinary(kKey, L"", value));
        EXPECT_EQ(registry_.GetBinary(kKey, L""), value);
    }
    // Another type under the same name replaces the value; a read of the wrong type finds none.
    ASSERT_TRUE(registry_.SetString(kKey, L"Dword", L"now text"));
    EXPECT_FALSE(registry_.GetDword(kKey, L"Dword").has_value());
    EXPECT_FALSE(registry_.GetBinary(kKey, L"Dword").has_value());
    EXPECT_FALSE(registry_.GetDword(kKey, L"missing").has_value());
    EXPECT_FALSE(registry_.GetDword(L"Software\\Missing", L"Dword").has_value());
    // Names come in the order of their first write; replacing "Dword" by a string kept its place
    // at the front.
    EXPECT_EQ(registry_.EnumerateValues(kKey),
              (std::vector<std::wstring>{L"Dword", L"Str \"name\"", L""}));
}

TEST_F(RegistryTest, NamesIgnoreAsciiCaseAndKeepTheirFirstSpelling) {
    ASSERT_TRUE(registry_.SetDword(L"Software\\Tessal\\Metadata", L"Count", 1));
    ASSERT_TRUE(registry_.SetDword(L"SOFTWARE\\tessal\\METADATA", L"COUNT", 2));
    // Leading, doubled and trailing backslashes are ignored, so this is the same key as above, and
    // the second write must have changed the one value.
    EXPECT_EQ(registry_.GetDword(L"\\software\\\\Tessal\\metadata\\", L"count"), 2u);
    EXPECT_EQ(registry_.EnumerateValues(L"software\\tessal\\metadata"),
              std::vector<std::wstring>{L"Count"});
    EXPECT_EQ(registry_.EnumerateSubkeys(L"software"), std::vector<std::wstring>{L"Tessal"});
    // Only ASCII letters fold.
    ASSERT_TRUE(registry_.SetDword(kKey, L"\u00C9", 1));
    EXPECT_FALSE(registry_.GetDword(kKey, L"\u00E9").has_value());
}

TEST_F(RegistryTest, KeysAreCreatedEnumeratedAndDeletedAsTrees) {
    EXPECT_FALSE(registry_.KeyExists(kKey));
    // Missing parents are created too, so "Software" and the key itself exist afterwards.
    ASSERT_TRUE(registry_.CreateKey(kKey + L"\\Metadata\\0000000033"));
    ASSERT_TRUE(registry_.CreateKey(kKey + L"\\Export"));
    ASSERT_TRUE(registry_.SetDword(kKey + L"\\Metadata\\0000000034", L"Id", 34));
    EXPECT_TRUE(registry_.KeyExists(L"Software"));
    EXPECT_TRUE(registry_.KeyExists(L""));
    EXPECT_EQ(registry_.EnumerateSubkeys(kKey),
              (std::vector<std::wstring>{L"Metadata", L"Export"}));
    EXPECT_EQ(registry_.EnumerateSubkeys(kKey + L"\\Metadata"),
              (std::vector<std::wstring>{L"0000000033", L"0000000034"}));
    EXPECT_EQ(registry_.EnumerateSubkeys(L""), std::vector<std::wstring>{L"Software"});

    EXPECT_TRUE(registry_.DeleteValue(kKey + L"\\Metadata\\0000000034", L"ID"));
    EXPECT_FALSE(registry_.DeleteValue(kKey + L"\\Metadata\\0000000034", L"Id"));
    EXPECT_FALSE(registry_.DeleteValue(kKey + L"\\Nowhere", L"Id"));

    ASSERT_TRUE(registry_.DeleteKey(kKey + L"\\METADATA"));
    EXPECT_FALSE(registry_.KeyExists(kKey + L"\\Metadata\\0000000033"));
    EXPECT_EQ(registry_.EnumerateSubkeys(kKey), std::vector<std::wstring>{L"Export"});
    EXPECT_FALSE(registry_.DeleteKey(kKey + L"\\Metadata"));
    EXPECT_FALSE(registry_.DeleteKey(L""));
    // A sibling that merely shares the prefix survives.
    ASSERT_TRUE(registry_.CreateKey(L"Software\\TessalOther"));
    ASSERT_TRUE(registry_.DeleteKey(kKey));
    EXPECT_TRUE(registry_.KeyExists(L"Software\\TessalOther"));
}

TEST_F(RegistryTest, DamagedStoreReadsWhatIsIntactAndHealsOnWrite) {
    {
        std::ofstream out(store_.StoreFile(), std::ios::binary);
        // "Orphan" has no key to belong to. 4294967296 is 2^32, one more than a DWORD holds, and
        // "OddHex" has three digits, half a byte short. "Blob" is good despite its mixed case and
        // carriage return. The value after the broken key line must be dropped with it, not added
        // to Tessal, the key before. The second "Good" replaces the first and its type. The last
        // piece needs its length because it begins with a nul.
        out << "garbage line\n"
               "dword \"Orphan\" 1\n"
               "key \"Software\\\\Tessal\"\n"
               "dword \"Good\" 7\n"
               "dword \"TooBig\" 4294967296\n"
               "dword \"Trailing\" 5 x\n"
               "string \"Unterminated\" \"abc\n"
               "string \"BadEscape\" \"a\\q\"\n"
               "binary \"OddHex\" abc\n"
               "binary \"Blob\" 0A0b\r\n"
               "key \"Software\\\\Broken\n"
               "dword \"AfterBrokenKey\" 1\n"
               "key \"Software\\\\Tessal\"\n"
               "string \"Good\" \"replaced\"\n"
            << std::string("\0\xff\xfe key", 8);
    }
    EXPECT_EQ(registry_.GetString(kKey, L"Good"), L"replaced");
    EXPECT_EQ(registry_.GetBinary(kKey, L"Blob"), (std::vector<std::uint8_t>{0x0A, 0x0B}));
    EXPECT_EQ(registry_.EnumerateValues(kKey), (std::vector<std::wstring>{L"Good", L"Blob"}));
    EXPECT_EQ(registry_.EnumerateSubkeys(L"Software"), std::vector<std::wstring>{L"Tessal"});

    // A write stores the whole parsed content anew, so the bad lines vanish, the parent key the
    // file never named gets its own line, and hex is written in lowercase.
    ASSERT_TRUE(registry_.SetDword(kKey, L"New", 1));
    std::ifstream in(store_.StoreFile());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text,
              "# tessal registry\n"
              "key \"Software\"\n"
              "key \"Software\\\\Tessal\"\n"
              "string \"Good\" \"replaced\"\n"
              "binary \"Blob\" 0a0b\n"
              "dword \"New\" 1\n");
}

TEST_F(RegistryTest, SeveralValuesOfAKeyAreSetInOneChange) {
    ASSERT_TRUE(registry_.SetDword(kKey + L"\\Type", L"Name", 1));
    const std::vector<std::uint8_t> blob = {1, 2, 3};
    // "NAME" matches the existing "Name", so it changes its type but keeps its spelling and its
    // first place. The span refers to blob, which must outlive the call.
    ASSERT_TRUE(
        registry_.SetValues(kKey + L"\\Type", {{L"NAME", std::wstring_view(L"text")},
                                               {L"Size", 7u},
                                               {L"Bytes", std::span<const std::uint8_t>(blob)}}));
    EXPECT_EQ(registry_.GetString(kKey + L"\\Type", L"Name"), L"text");
    EXPECT_FALSE(registry_.GetDword(kKey + L"\\Type", L"Name").has_value());
    EXPECT_EQ(registry_.GetDword(kKey + L"\\Type", L"Size"), 7u);
    EXPECT_EQ(registry_.GetBinary(kKey + L"\\Type", L"Bytes"), blob);
    EXPECT_EQ(registry_.EnumerateValues(kKey + L"\\Type"),
              (std::vector<std::wstring>{L"Name", L"Size", L"Bytes"}));
}

// The parse a process keeps never hides a change made elsewhere, even one that leaves the
// store's length as it was, made at once after the last.
TEST_F(RegistryTest, ChangesByOtherProcessesAreSeenAtOnce) {
    // 10 to 13 all take two digits, so the file's length never tells the changes apart.
    ASSERT_TRUE(registry_.SetDword(kKey, L"V", 10));
    EXPECT_EQ(registry_.GetDword(kKey, L"V"), 10u);
    for (const std::uint32_t value : {11u, 12u, 13u}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // _exit() ends the child at once, without running the destructors and exit handlers it
        // inherited from the test process, the fixture's among them.
        if (child == 0) _exit(Registry(store_.StoreFile()).SetDword(kKey, L"V", value) ? 0 : 1);
        int status = 0;
        // Waiting first makes sure the write is complete; registry_ has already read 10 and must
        // notice that the file has moved on.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(registry_.GetDword(kKey, L"V"), value);
    }
}

TEST(RegistryStoreFileTest, FollowsXdgConfigHomeAndCreatesItsFolders) {
    testing_support::TempRegistry isolate;
    testing_support::TempDir config;
    unsetenv("TESSAL_REGISTRY");
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    // Copied, since the pointer from getenv() may not survive the setenv() below.
    const std::string saved = previous ? previous : "";
    const std::string nested = (config.Path() / "a b/c").string();
    setenv("XDG_CONFIG_HOME", nested.c_str(), 1);
    // The path is settled here: the environment is put back before the store is used, and
    // StoreFile() still names the nested folder.
    Registry registry = Registry::CurrentUser();
    if (previous) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    EXPECT_EQ(registry.StoreFile(), nested + "/tessal/registry");
    EXPECT_FALSE(registry.KeyExists(kKey));
    ASSERT_TRUE(registry.SetDword(kKey, L"X", 1));
    EXPECT_TRUE(std::filesystem::is_regular_file(registry.StoreFile()));
    EXPECT_EQ(Registry(registry.StoreFile()).GetDword(kKey, L"x"), 1u);

    // A regular file stands where a folder is needed, so the store cannot be created; the write
    // reports failure and the read finds nothing.
    Registry blocked((config.Path() / "file-not-folder/registry").string());
    std::ofstream(config.Path() / "file-not-folder") << "x";
    EXPECT_FALSE(blocked.SetDword(kKey, L"X", 1));
    EXPECT_FALSE(blocked.GetDword(kKey, L"X").has_value());
}

// Writers in two child processes and two threads of this one each set their own values; every
// value must survive, so no read-modify-write of the store may lose another's update.
TEST_F(RegistryTest, ConcurrentWritersAcrossProcessesLoseNoUpdate) {
    constexpr int kValuesPerWriter = 25;
    const auto write = [&](const std::wstring& writer) {
        Registry registry(store_.StoreFile());
        int failures = 0;
        for (int i = 0; i < kValuesPerWriter; ++i) {
            if (!registry.SetDword(kKey + L"\\" + writer, L"v" + std::to_wstring(i),
                                   static_cast<std::uint32_t>(i))) {
                ++failures;
            }
        }
        // Becomes a child's exit status, which keeps only 8 bits; at most 25 failures fit, where
        // 256 would read as success.
        return failures;
    };
    const std::wstring writers[] = {L"process0", L"process1", L"thread0", L"thread1"};
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        // The children are forked before any thread starts, because fork() copies just the calling
        // thread and a lock held by another would stay locked in the child.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) _exit(write(writers[p]));
        children.push_back(child);
    }
    int threadFailures[2] = {};
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
        // t is captured by value, since the loop changes it while the thread runs; each thread
        // writes its own element, read after join().
        threads[t] = std::thread([&, t] { threadFailures[t] = write(writers[2 + t]); });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(threadFailures[0] + threadFailures[1], 0);

    for (const std::wstring& writer : writers) {
        // A lost update shows as a count below 25; the values are then checked one by one.
        EXPECT_EQ(registry_.EnumerateValues(kKey + L"\\" + writer).size(),
                  static_cast<std::size_t>(kValuesPerWriter))
            << writer.size();
        for (int i = 0; i < kValuesPerWriter; ++i) {
            EXPECT_EQ(registry_.GetDword(kKey + L"\\" + writer, L"v" + std::to_wstring(i)),
                      static_cast<std::uint32_t>(i));
        }
    }
}

TEST_F(RegistryTest, DwordQueryTellsAbsentFromWrongTypeFromValue) {
    ASSERT_TRUE(registry_.SetDword(kKey, L"Width", 4000));
    ASSERT_TRUE(registry_.SetString(kKey, L"Height", L"3000"));
    using State = Registry::DwordQuery::State;
    struct Case {
        const wchar_t* key;
        const wchar_t* name;
        State state;
        std::uint32_t value;
    };
    const Case cases[] = {{L"Software\\Tessal", L"width", State::Present, 4000},
                          {L"Software\\Tessal", L"Height", State::WrongType, 0},
                          {L"Software\\Tessal", L"Depth", State::Absent, 0},
                          {L"Software\\Missing", L"Width", State::Absent, 0}};
    for (const Case& c : cases) {
        // GetDword() gives nothing both for a missing value and for a wrong type; the state tells
        // them apart, and value is 0 unless Present. The string "3000" is not converted to a
        // number.
        const Registry::DwordQuery query = registry_.QueryDword(c.key, c.name);
        EXPECT_EQ(query.state, c.state) << testing::PrintToString(std::wstring(c.name));
        EXPECT_EQ(query.value, c.value);
    }
    // Writing the DWORD over the string repairs its type.
    ASSERT_TRUE(registry_.SetDword(kKey, L"Height", 2048));
    EXPECT_EQ(registry_.QueryDword(kKey, L"Height").state, State::Present);
    EXPECT_EQ(registry_.QueryDword(kKey, L"Height").value, 2048u);
}

}  // namespace
}  // namespace platform
