// TUpdater: the work of the updater without its window: the database connection and its
// log-in, the customer's identification, the download of the instruction file with its retry
// loop, the installation (ProcessInstructions and its commands), the database scripts, the
// installed-file counters (WeHave.kvl) and closing. The window and the unattended run show
// what it does through a TUpdaterView.
//
// Lifetime: Start (the command line: notification endpoints and alias, database opened,
// counters loaded) -> PrepareConnection and ReadVersions -> any number of Download and
// RunUpdate -> Finish (database closed, counters saved, main program started). A run ends
// early when the view is asked to close (CloseRequested).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/StringList.h"
#include "updater/Hervondersettings.h"
#include "updater/Httpclient.h"
#include "updater/Installfolder.h"
#include "updater/Scripts.h"

class TDatabase;

KVL_EXCEPTION(EInstructionError, Exception);

// The questions the updater asks; the unattended run answers them from its options.
enum TQuestion {
  qRetryDownload,  // "Website is niet beschikbaar, wilt u het opnieuw proberen?"
  qBackupMade,     // "Heeft u een backup van de database gemaakt?"
  qNewUpdater,     // "Nieuwe hervonder ophalen?"
  qStopDownload,   // "Het ophalen is nog bezig. Wilt u het stoppen?"
};

// The Dutch text of a question.
const char* QuestionText(TQuestion question);

// How a run of the update scripts ended.
enum TUpdateOutcome {
  uoNoBackup,        // the backup question was answered No
  uoScriptsMissing,  // a pending script is missing; nothing ran
  uoOtherUsers,      // other users are connected; nothing ran
  uoFailed,          // a script failed; the scripts before it stay committed
  uoDone,            // every pending script ran
};

// The columns of the customer's identification in the SYSTEMINFO row (the HTTP log-in).
inline constexpr const char* kParticipantColumn = "SDEELNEMERNR_INF";
inline constexpr const char* kCustomerCodeColumn = "SKLANTCODE_INF";

class TUpdaterView : public TScriptObserver {
 public:
  // An information box (the window) or a log line (unattended).
  virtual void Inform(const std::string& text) = 0;
  // A step failed: an information box with the error's text (the window), or the error that
  // makes the unattended run end with a failure.
  virtual void Failed(const std::string& text) = 0;
  // An error box.
  virtual void ShowError(const std::string& text) = 0;
  // A Yes/No question; true for Yes.
  virtual bool Ask(TQuestion question) = 0;
  // The levels changed; `update_enabled` is the state of the Update button.
  virtual void LevelsChanged(const TLevels& levels, bool update_enabled) = 0;
  // Download progress (HTTP events).
  virtual void WorkBegin(int64_t total) = 0;
  virtual void Work(int64_t count) = 0;
  virtual void WorkEnd() = 0;
  // The download left work for the Update page.
  virtual void ShowUpdatePage() = 0;
  // The updater is done: the window closes (which calls Finish).
  virtual void CloseRequested() = 0;
};

class TUpdater {
 public:
  static constexpr const char* kDefaultAlias = "ODBC_SNX";
  static constexpr const char* kDatabaseName = "DUVORED";
  // The instruction file in the installation folder, whichever file the server gave: the
  // customer's own file carries the customer code in its name, which stays off the disk.
  static constexpr const char* kInstructionFile = "whatsnew.kvl";

  TUpdater(THervonderSettings settings, TUpdaterView& view);
  ~TUpdater();
  TUpdater(const TUpdater&) = delete;
  TUpdater& operator=(const TUpdater&) = delete;

  // FormCreate: parameters 1 and 2 are the notification endpoints, 3 the alias. Raises when
  // no database can be opened; with an alias that cannot be opened, warns "Changing: " + alias
  // and opens the default alias. What a run that was killed left in the installation folder
  // (partial downloads, an instruction file) is removed first.
  void Start(const std::vector<std::string>& parameters);
  // Connects again, reads the region, the levels and the customer's identification.
  void PrepareConnection();
  // Reads the level of the installed main program and the newest update script.
  void ReadVersions();
  // The download: instruction file (customer's, else general; retry question after both
  // failed), then ProcessInstructions. An error the user does not retry is raised.
  void Download();
  // Works through the downloaded instruction file; reports its own errors.
  void ProcessInstructions();
  // Asks a running Download or DownloadNewUpdater to stop: the transfer under way is given up
  // and its target left as it was, and nothing after it is unpacked or run. Each download
  // starts with no stop asked.
  void RequestStop() { stop_requested_ = true; }
  bool StopRequested() const { return stop_requested_; }
  // Fetches "hervonder2.exe" from "/public/" into the installation folder.
  void DownloadNewUpdater();
  // Runs the pending conversion and update scripts (the Update button); `service_mode` skips
  // the other-users check. The view was told how it ended.
  TUpdateOutcome RunUpdate(bool service_mode);
  // Runs one one-off script after the backup question.
  TUpdateOutcome RunOneOffScript(const std::string& file);
  // Closing: database closed, counters saved and, when `start_main_program`, the main program
  // started with the alias.
  void Finish(bool start_main_program = true);

  void DownloadFile(const std::string& file_name, const std::string& url_folder,
                    const std::string& sub_folder);
  void DownloadSupport(const std::string& file_name, const std::string& url_sub_folder,
                       const std::string& sub_folder);
  void ExecuteCommand(const std::string& line);
  void UnpackArchive(const std::string& name, const std::string& sub_folder);
  void SelfRenew(const std::string& version);
  void ImportPremiumList(const std::string& path);
  // Takes `count` new keys from SYSPROPS.LASTSYSKEY, appending them to `keys`.
  void ReserveSysKeys(int count, std::vector<std::string>& keys);

  TDatabase& Database() { return *database_; }
  TScriptRunner& Scripts() { return *scripts_; }
  const TInstallFolder& Folder() const { return folder_; }
  const TLevels& Levels() const { return levels_; }
  const std::string& Alias() const { return alias_; }
  const std::string& RegionCode() const { return region_code_; }
  const std::string& ParticipantNumber() const { return participant_number_; }
  const std::string& CustomerCode() const { return customer_code_; }
  TStringList& WeHave() { return we_have_; }
  long NotifyWindow1() const { return notify_window1_; }
  long NotifyWindow2() const { return notify_window2_; }
  bool UpdateEnabled() const { return update_enabled_; }
  THttpClient& Http() { return http_; }
  const THervonderSettings& Settings() const { return settings_; }

 private:
  void OpenAlias(const std::string& alias);
  // GETs `url_path` below the server address into `local` below the installation folder.
  void Fetch(const std::string& url_path, const std::string& local);
  void RemoveLeftovers();
  // Raises EDownloadStopped when a stop was asked.
  void CheckStopped() const;
  // An archive to download and unpack.
  struct TFetch {
    std::string archive;     // the archive's name
    std::string url_folder;  // its folder below "/supports/" on the server
    std::string sub_folder;  // the folder below the installation it goes to ("" or "sub/")
    std::string name;        // the program file it carries; empty for a script package
    int counter;             // the file's new counter; -1 when it has none
  };
  // The archives of the program files of section "KVL" + n that are newer on the server.
  std::vector<TFetch> ProgramFilesToFetch(const class TInstructionFile& instructions, int n) const;
  // Unpacks a downloaded archive; for a program file first makes it writable (and tells the
  // main program when it is one of its own files), then records its counter.
  void Install(const TFetch& fetch);
  // Removes downloaded archives that were not unpacked.
  void RemoveFetched(const std::vector<TFetch>& fetched) const;
  void LoadWeHave();
  void SaveWeHave();
  void Complete();

  THervonderSettings settings_;             // the settings it was made with
  TUpdaterView& view_;                      // what shows its work
  TInstallFolder folder_;                   // the installation folder
  std::unique_ptr<TDatabase> database_;     // the application database ("DUVORED")
  std::unique_ptr<TScriptRunner> scripts_;  // the database scripts of the folder
  THttpClient http_;                        // the update server's client
  std::string alias_;                       // the alias in use
  long notify_window1_ = 0;                 // first notification endpoint, 0 for none
  long notify_window2_ = 0;                 // second notification endpoint, 0 for none
  TStringList we_have_;                     // installed counters: name=counter
  TLevels levels_;                          // the levels last read
  bool update_enabled_ = false;             // scripts are pending (the Update button)
  std::string region_code_;                 // SYSTEMINFO region of this installation
  std::string participant_number_;          // the update server's user
  std::string customer_code_;               // the update server's password
  std::string instruction_file_;            // the server's name of the last instruction file
  bool close_when_done_ = false;            // SelfRenew asked to end after the instructions
  bool stop_requested_ = false;             // RequestStop was called during this download
};
