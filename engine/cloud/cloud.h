#pragma once
// Cloud save and game-services account:
//   CloudSave        the interface the game uses: sign in / out, signed-in query, named text
//                    variables, asynchronous load with a completion notification, save
//   FolderCloudSave  the stand-in provider: the "account" is a folder (which a file-sync tool
//                    may mirror between machines)
//   CloudSystem      engine system that owns the provider and delivers its notifications once
//                    per frame
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/core.h"

namespace engine::cloud {

class CloudSave {
  public:
    using LoadListener = std::function<void(bool success)>;
    virtual ~CloudSave() = default;

    /// Signs in, then loads the account's variables (completion through the listeners).
    virtual void SignIn() = 0;
    virtual void SignOut() = 0;
    virtual bool IsSignedIn() const = 0;

    /// A named text variable as last loaded or set here; "" when it has no value.
    virtual std::string Get(const std::string& name) const = 0;
    /// Sets a variable locally; Save sends it to the account.
    virtual void Set(const std::string& name, std::string value) = 0;

    /// Starts loading the account's variables. Completes on a later frame: every load listener
    /// gets true when the variables were read (and now answer Get), false when not (signed
    /// out, account unreadable, failure). Variables set here and not saved yet keep their
    /// local values.
    virtual void Load() = 0;
    /// Sends the variables set here to the account; the latest write of a variable wins, the
    /// account's other variables stay. False (with a log line) when not signed in or the write
    /// failed; unsent values stay pending for the next Save.
    virtual bool Save() = 0;

    /// Delivers the notifications that are due; the CloudSystem calls it once per frame.
    virtual void Pump() = 0;

    int AddLoadListener(LoadListener listener);
    void RemoveLoadListener(int id);

  protected:
    /// Calls every load listener (listeners may add or remove listeners meanwhile).
    void NotifyLoad(bool success);

  private:
    std::vector<std::pair<int, LoadListener>> listeners;
    int nextListener = 1;
};

/// The stand-in provider. The account is the folder's "variables.json"; the signed-in state is
/// a small file of its own (by default "cloud_session.json" in the data folder), so it outlives
/// the process. All writes are atomic. Loads read the folder when they complete. A damaged
/// account file is kept aside as "variables.json.damaged" (numbered when taken) and the account
/// goes on empty, so a load still succeeds and the next save fills it again.
class FolderCloudSave : public CloudSave {
  public:
    struct Options {
        /// Account folder; empty: <data folder>/cloud.
        std::string folder;
        /// Signed-in state file; empty: <data folder>/cloud_session.json.
        std::string sessionFile;
    };
    FolderCloudSave();
    explicit FolderCloudSave(Options options);

    void SignIn() override;
    void SignOut() override;
    bool IsSignedIn() const override { return signedIn; }
    std::string Get(const std::string& name) const override;
    void Set(const std::string& name, std::string value) override;
    void Load() override;
    bool Save() override;
    void Pump() override;

    /// Test hooks: make every load / save fail until switched off.
    void SetFailLoads(bool fail) { failLoads = fail; }
    void SetFailSaves(bool fail) { failSaves = fail; }
    const std::string& Folder() const { return folder; }
    /// Loads requested and not yet completed.
    size_t PendingLoads() const { return pendingLoads.size(); }

  private:
    struct PendingLoad {
        uint64_t frame = 0;  // the frame of the request; completes in a later one
    };
    std::string folder;
    std::string sessionFile;
    bool signedIn = false;
    bool failLoads = false;
    bool failSaves = false;
    std::map<std::string, std::string> values;
    std::map<std::string, std::string> unsent;
    std::vector<PendingLoad> pendingLoads;
    uint64_t pumpCount = 0;  // the frame clock when no engine exists

    uint64_t CurrentFrame() const;
    std::string AccountFile() const { return folder + "/variables.json"; }
    bool WriteSession();
    /// Reads the account; false when it exists but cannot be used.
    bool ReadAccount(std::map<std::string, std::string>& out);
    /// Moves a damaged account file aside (see platform::MoveAside), so that the account
    /// starts empty and the device's copy can be sent again; false when it cannot be moved.
    bool SetAsideDamagedAccount();
    bool CompleteLoad();
};

/// Owns the game's cloud provider and pumps it at the end of every frame.
class CloudSystem : public EngineSystem {
  public:
    explicit CloudSystem(std::unique_ptr<CloudSave> provider = nullptr);
    CloudSave& Cloud() { return *provider; }
    void EndOfFrame() override { provider->Pump(); }

  private:
    std::unique_ptr<CloudSave> provider;
};

}  // namespace engine::cloud
