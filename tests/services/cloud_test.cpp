/*
 * Runs the folder-backed cloud save inside a real engine and checks what it reports, keeps and
 * writes. Signing in, setting and saving act at once, while the result of a load reaches listeners
 * when the engine runs a frame, so the tests step frames between a load and its checks. The
 * fixture gathers those results in one vector, which tests compare as a whole history. Providers
 * it makes share one account folder but have a session file for each device name, so two of them
 * act as two devices on one account.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/cloud/cloud.h"
#include "engine/core/core.h"
#include "engine/platform/platform.h"
#include "temp_folder.h"

using namespace engine;
using namespace engine::cloud;
using services_test::TempFolder;

namespace {

/// An engine with a CloudSystem whose stand-in keeps its account and session in a temp folder.
struct CloudFixture : ::testing::Test {
    // Declared before the engine, so it is destroyed after the engine and its providers.
    TempFolder dir;
    Engine e;
    // Borrowed: the CloudSystem inside the engine owns the provider.
    FolderCloudSave* cloud = nullptr;
    std::vector<bool> loads;  // every completion, in order

    void SetUp() override {
        cloud = MakeProvider("device-a");
        // Listens to the first provider only; loads of a second device do not show up in the
        // vector.
        cloud->AddLoadListener([this](bool ok) { loads.push_back(ok); });
    }
    FolderCloudSave* MakeProvider(const std::string& device) {
        auto p = std::make_unique<FolderCloudSave>(
            FolderCloudSave::Options{dir / "account", dir / (device + "-session.json")});
        // Taken before the move, which leaves the unique_ptr empty.
        FolderCloudSave* raw = p.get();
        e.AddSystem<CloudSystem>(std::move(p));
        return raw;
    }
    void Frame() { e.Frame(1.0f / 60); }
};

}  // namespace

TEST_F(CloudFixture, SignInLoadsAndCompletesOnTheNextFrame) {
    EXPECT_FALSE(cloud->IsSignedIn());
    cloud->SignIn();
    EXPECT_TRUE(cloud->IsSignedIn());
    EXPECT_TRUE(loads.empty());  // never inside the call
    Frame();
    EXPECT_EQ(loads, std::vector<bool>{true});
    // A second frame shows that one load is reported once, not on every frame.
    Frame();
    EXPECT_EQ(loads.size(), 1u);

    // A load asked for inside a frame completes in the following one.
    struct Asker : Component {
        CloudSave* c = nullptr;
        // Asks for one load, then clears the pointer so that later frames ask for nothing.
        void Update() override {
            if (c) c->Load();
            c = nullptr;
        }
    };
    e.CreateObject("asker")->AddComponent<Asker>()->c = cloud;
    // The component asks during this frame, so its load is still pending afterwards and the count
    // stays at 1; the next frame makes it 2.
    Frame();
    EXPECT_EQ(loads.size(), 1u);
    EXPECT_EQ(cloud->PendingLoads(), 1u);
    Frame();
    EXPECT_EQ(loads, (std::vector<bool>{true, true}));
}

TEST_F(CloudFixture, FailuresReportFalseAndLoseNothing) {
    cloud->Load();  // signed out
    Frame();
    EXPECT_EQ(loads, std::vector<bool>{false});

    cloud->SignIn();
    cloud->Set("save", "ZeroStar-OneStar");
    EXPECT_TRUE(cloud->Save());
    cloud->Set("save", "ZeroStar-TwoStar");
    cloud->SetFailSaves(true);
    EXPECT_FALSE(cloud->Save());
    // No frame has run since SignIn, so the load it started is still waiting and fails along with
    // the one asked for here. With the signed-out load that makes three times false.
    cloud->SetFailLoads(true);
    cloud->Load();
    Frame();
    Frame();
    EXPECT_EQ(loads, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(cloud->Get("save"), "ZeroStar-TwoStar");

    // Once the account works again the pending value goes out.
    cloud->SetFailLoads(false);
    cloud->SetFailSaves(false);
    // Set is not repeated: the value from before the failed save must still be held for this one.
    EXPECT_TRUE(cloud->Save());
    // A second device has no copy of its own, so what it reads must have come through the account
    // folder.
    auto* other = MakeProvider("device-b");
    other->SignIn();
    Frame();
    EXPECT_EQ(other->Get("save"), "ZeroStar-TwoStar");
}

TEST_F(CloudFixture, SignedInStateOutlivesTheProvider) {
    cloud->SignIn();
    {
        // Uses the first provider's session file without signing in, so the state can only come
        // from that file.
        FolderCloudSave again({dir / "account", dir / "device-a-session.json"});
        EXPECT_TRUE(again.IsSignedIn());
    }
    cloud->SignOut();
    EXPECT_FALSE(cloud->IsSignedIn());
    FolderCloudSave again({dir / "account", dir / "device-a-session.json"});
    EXPECT_FALSE(again.IsSignedIn());
    EXPECT_FALSE(again.Save());

    std::ofstream(dir / "broken-session.json") << "{\"signedIn\": ";
    // Capturing starts before the provider is built, so a warning raised during construction is
    // counted.
    LogCapture log;
    FolderCloudSave broken({dir / "account", dir / "broken-session.json"});
    EXPECT_FALSE(broken.IsSignedIn());
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
}

TEST_F(CloudFixture, TwoDevicesOnOneAccountSeeEachOthersSaves) {
    FolderCloudSave* b = MakeProvider("device-b");
    cloud->SignIn();
    b->SignIn();
    Frame();
    EXPECT_EQ(cloud->Get("save"), "");  // a fresh account has no value yet

    cloud->Set("save", "ZeroStar-OneStar");
    cloud->Set("other", "from a");
    ASSERT_TRUE(cloud->Save());
    // The load from b's sign-in finished before the save, so b needs a new one to see the value.
    b->Load();
    Frame();
    EXPECT_EQ(b->Get("save"), "ZeroStar-OneStar");

    // The later write of a variable wins; variables the writer did not touch stay.
    b->Set("save", "ZeroStar-ThreeStar");
    ASSERT_TRUE(b->Save());
    cloud->Load();
    Frame();
    EXPECT_EQ(cloud->Get("save"), "ZeroStar-ThreeStar");
    EXPECT_EQ(cloud->Get("other"), "from a");
    // The temporary file of a save must not stay behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "account/variables.json.tmp"));
}

TEST_F(CloudFixture, AccountWithANumberTooLargeForADoubleIsKeptAsideWithALocatedLine) {
    std::filesystem::create_directories(dir / "account");
    // The number is well-formed JSON, but a double ends near 1.8e308, so reading it fails.
    std::ofstream(dir / "account/variables.json") << "{\"variables\": {\"save\": 1e999}}";
    LogCapture log;
    cloud->SignIn();
    Frame();
    // Damaged like any other account file: kept aside, and the account starts empty.
    EXPECT_EQ(loads, std::vector<bool>{true});
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "malformed JSON at line 1"));
    EXPECT_TRUE(std::filesystem::exists(dir / "account/variables.json.damaged"));
}

TEST_F(CloudFixture, TextThatIsNotUtf8IsRefusedWithALineAndTheAccountStillSaves) {
    cloud->SignIn();
    Frame();
    cloud->Set("save", "OneStar");
    LogCapture log;
    // The byte 0xFF does not occur in UTF-8. The escape ends at S because that is no hex digit; a
    // following letter from a to f would be taken into it.
    cloud->Set("save", "One\xffStar");
    // Here the key is bad: 0xC3 opens a two-byte sequence whose second byte is absent. One refused
    // value and one refused key give the two errors.
    cloud->Set("\xC3", "x");
    EXPECT_EQ(log.Count(LogLevel::Error), 2u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "\\xC3"));
    EXPECT_TRUE(cloud->Save());
    cloud->Load();
    Frame();
    // A refused Set leaves the earlier value in place, and that is what was saved.
    EXPECT_EQ(cloud->Get("save"), "OneStar");
}

TEST_F(CloudFixture, DamagedAccountIsKeptAsideAndTheAccountStartsEmpty) {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "account");
    // The first text parses but holds a number where a string belongs; the second is cut short.
    const std::string damaged[] = {"{\"variables\": {\"save\": 3}}", "{\"variables\""};
    std::ofstream(dir / "account/variables.json") << damaged[0];
    cloud->SignIn();
    Frame();
    EXPECT_EQ(loads, std::vector<bool>{true});
    EXPECT_EQ(cloud->Get("save"), "");
    EXPECT_FALSE(fs::exists(dir / "account/variables.json"));

    cloud->Set("save", "ZeroStar");
    EXPECT_TRUE(cloud->Save());
    // A second damage, found by a save this time, keeps the first one's copy.
    std::ofstream(dir / "account/variables.json") << damaged[1];
    cloud->Set("save", "OneStar");
    EXPECT_TRUE(cloud->Save());
    cloud->Load();
    Frame();
    // Only the two loads are listed; damage met by a save does not reach the load listeners.
    EXPECT_EQ(loads, (std::vector<bool>{true, true}));
    EXPECT_EQ(cloud->Get("save"), "OneStar");
    EXPECT_EQ(platform::ReadFile(dir / "account/variables.json.damaged").value_or("?"), damaged[0]);
    EXPECT_EQ(platform::ReadFile(dir / "account/variables.json.damaged.2").value_or("?"),
              damaged[1]);
}

TEST(CloudSystem, DefaultProviderKeepsTheAccountInTheDataFolder) {
    TempFolder dir;
    platform::SetDataFolder(dir.Str());
    {
        Engine e;
        auto& cloud = e.AddSystem<CloudSystem>().Cloud();
        cloud.SignIn();
        cloud.Set("save", "Locked");
        EXPECT_TRUE(cloud.Save());
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "cloud/variables.json"));
    EXPECT_TRUE(std::filesystem::exists(dir / "cloud_session.json"));
    // The folder setting is not tied to this test, so it is cleared before the temp folder goes.
    platform::SetDataFolder("");
}
