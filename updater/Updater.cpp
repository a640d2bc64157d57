/*
 * Carries out the updater's steps for whichever view drives it. The constructor ties the database
 * log-in to the settings, and the HTTP client's progress and stop callbacks to the view and the
 * stop flag. Start cleans the folder, opens an alias and loads the counters; PrepareConnection
 * reads the levels and the identification that become the HTTP credentials; Download fetches the
 * instruction file before ProcessInstructions. RunUpdate and RunOneOffScript report failures
 * through the view and return an outcome, and Finish raises nothing.
 */
#include "updater/Updater.h"

#include <algorithm>
#include <filesystem>

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Numbers.h"
#include "updater/Launch.h"
#include "updater/PyQuery.h"
#include "updater/Textnum.h"
#include "updater/VerInfoX.h"
#include "zde/data/Database.h"

namespace {

constexpr const char* kWeHaveFile = "WeHave.kvl";
constexpr uint8_t kIntegerVersion = 10;
constexpr int kMaxLevel = 65535;

int Level(int64_t value) {
  // Clamps to 0..65535: 70000 gives 65535 and -3 gives 0.
  return static_cast<int>(std::clamp<int64_t>(value, 0, kMaxLevel));
}

long WindowNumber(const std::string& parameter) {
  auto number = DecimalInt(parameter);
  // A parameter that is not a number gives 0, meaning no endpoint.
  return number ? static_cast<long>(*number) : 0;
}

// The instruction file's name as the log shows it: the customer code hidden.
std::string Masked(const std::string& file, const std::string& code) {
  if (code.empty() || file.find(code) == std::string::npos) return file;
  std::string masked = file;
  // Only the first occurrence is replaced, always by four asterisks: code "AB12" in
  // "whatsnewAB12.kvl" gives "whatsnew****.kvl".
  masked.replace(masked.find(code), code.size(), std::string(4, '*'));
  return masked;
}

}  // namespace

const char* QuestionText(TQuestion question) {
  switch (question) {
    case qRetryDownload:
      return "Website is niet beschikbaar, wilt u het opnieuw proberen?";
    case qBackupMade:
      return "Heeft u een backup van de database gemaakt?";
    case qNewUpdater:
      return "Nieuwe hervonder ophalen?";
    case qStopDownload:
      return "Het ophalen is nog bezig. Wilt u het stoppen?";
  }
  return "";
}

TUpdater::TUpdater(THervonderSettings settings, TUpdaterView& view)
    : settings_(std::move(settings)),
      view_(view),
      folder_(settings_.InstallFolder),
      database_(std::make_unique<TDatabase>()) {
  database_->SetDatabaseName(kDatabaseName);
  database_->SetLoginPrompt(true);
  // A user name or password from the settings fills the log-in; an empty setting leaves that field
  // untouched.
  database_->OnLogin = [this](TDatabase&, TStringList& login) {
    if (!settings_.DatabaseUser.empty()) login.SetValues("USER NAME", settings_.DatabaseUser);
    if (!settings_.DatabasePassword.empty())
      login.SetValues("PASSWORD", settings_.DatabasePassword);
  };
  scripts_ = std::make_unique<TScriptRunner>(*database_, folder_, view_);
  http_.CaFile = settings_.CaFile;
  http_.TimeoutSeconds = settings_.DownloadTimeout;
  http_.MinimumSpeed = settings_.MinimumSpeed;
  http_.OnWorkBegin = [this](int64_t total) { view_.WorkBegin(total); };
  http_.OnWork = [this](int64_t count) { view_.Work(count); };
  http_.OnWorkEnd = [this]() { view_.WorkEnd(); };
  http_.Stopped = [this]() { return stop_requested_; };
}

TUpdater::~TUpdater() = default;

void TUpdater::Start(const std::vector<std::string>& parameters) {
  RemoveLeftovers();
  if (parameters.size() >= 1) notify_window1_ = WindowNumber(parameters[0]);
  if (parameters.size() >= 2) notify_window2_ = WindowNumber(parameters[1]);
  if (parameters.size() < 3) {
    OpenAlias(kDefaultAlias);
  } else {
    try {
      // When the given alias fails, the view is told and the default alias opened; if that fails
      // too, the exception leaves Start.
      OpenAlias(parameters[2]);
    } catch (const std::exception&) {
      view_.Inform("Changing: " + parameters[2]);
      OpenAlias(kDefaultAlias);
    }
  }
  LoadWeHave();
}

void TUpdater::RemoveLeftovers() {
  namespace fs = std::filesystem;
  std::error_code error;
  std::vector<fs::path> leftovers;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder_.Root(), error)) {
    std::string name = entry.path().filename().string();
    // At least 12 characters, "whatsnew" plus ".kvl", so whatsnew.kvl itself and every customer
    // file in the top folder match, case ignored.
    if (entry.is_regular_file(error) && name.size() >= 12 &&
        EqualsIgnoreCase(std::string_view(name).substr(0, 8), "whatsnew") &&
        EqualsIgnoreCase(std::string_view(name).substr(name.size() - 4), ".kvl"))
      leftovers.push_back(entry.path());
  }
  fs::recursive_directory_iterator walk(folder_.Root(),
                                        fs::directory_options::skip_permission_denied, error);
  // A walk error ends the scan; unreadable folders are skipped and symbolic links are never
  // collected.
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    if (walk->is_regular_file(error) && !walk->is_symlink(error) &&
        IsPartialDownload(walk->path().filename().string()))
      leftovers.push_back(walk->path());
  }
  // Removal waits until both scans end so no iterator sees a changed folder; a file that cannot be
  // removed stays, its error ignored.
  for (const fs::path& path : leftovers) fs::remove(path, error);
}

void TUpdater::OpenAlias(const std::string& alias) {
  if (database_->Connected()) {
    database_->CloseDataSets();
    database_->Close();
  }
  alias_ = alias;
  database_->SetAliasName(alias);
  database_->Open();
}

void TUpdater::LoadWeHave() {
  we_have_.Clear();
  auto path = FindFileIgnoringCase(folder_.Root(), kWeHaveFile);
  if (!path) return;
  std::string text = ReadFileBytes(*path);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // CRLF and LF line ends are both accepted; blank lines are dropped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) we_have_.Add(line);
    start = end + 1;
  }
}

void TUpdater::SaveWeHave() {
  std::string text;
  for (int i = 0; i < we_have_.Count(); ++i) text += we_have_[i] + "\n";
  WriteFileBytes(folder_.Resolve(kWeHaveFile), text);
}

void TUpdater::PrepareConnection() {
  try {
    if (database_->Connected()) database_->Close();
    // The connection is closed first so the BLOB SIZE parameter is in place when it opens again.
    database_->Params().SetValues("BLOB SIZE", "128");
    database_->Open();
    if (scripts_->OtherUsersActive())
      view_.Inform("Er zijn nog andere gebruikers actief. Sluit Kavelon op die P.C's");
  } catch (const std::exception& e) {
    view_.Failed(e.what());
    // After a failure the region, levels and credentials keep their earlier values.
    return;
  }
  TPyQuery query(kDatabaseName, "Select SREGIOCODE_INF\nFrom SYSTEMINFO");
  query.Open();
  region_code_ = query.Fields()[0]->AsString();
  CloseQuery(query);

  // Both levels start at 0 and take the highest value over all SYSPROPS rows, each clamped by
  // Level.
  levels_.DbVersion = levels_.UpdateLevel = 0;
  query.SQL().SetText("Select VERSIENUMMER, IUPDATE_SPP\nFrom SYSPROPS");
  query.Open();
  while (!query.Eof()) {
    levels_.DbVersion = std::max(levels_.DbVersion, Level(query.Fields()[0]->AsLargeInt()));
    levels_.UpdateLevel = std::max(levels_.UpdateLevel, Level(query.Fields()[1]->AsLargeInt()));
    query.Next();
  }
  CloseQuery(query);
  view_.LevelsChanged(levels_, update_enabled_);

  query.SQL().SetText(std::string("Select ") + kParticipantColumn + ", " + kCustomerCodeColumn +
                      "\nFrom SYSTEMINFO");
  query.Open();
  participant_number_ = query.Fields()[0]->AsString();
  customer_code_ = query.Fields()[1]->AsString();
  CloseQuery(query);

  // The participant number and customer code become the HTTP log-in for every later Fetch.
  http_.UserName = participant_number_;
  http_.Password = customer_code_;
}

void TUpdater::ReadVersions() {
  try {
    auto exe = FindFileIgnoringCase(folder_.Root(), settings_.MainProgram);
    if (!exe) throw ENoVerInfoError("No Version Info Available.");
    levels_.ExeVersion =
        Level(IntOrDefault(TVerInfoRes(*exe).GetVersionString(kIntegerVersion), 0));
    levels_.HighestUpdate = Level(scripts_->HighestUpdateScript());
    // The flag is only set here, never cleared, so a later call cannot turn the update off.
    if (levels_.WorkPending()) update_enabled_ = true;
  } catch (const std::exception&) {
    // On any failure, a missing main program included, the program level is taken to equal the
    // database level.
    levels_.ExeVersion = levels_.DbVersion;
  }
  view_.LevelsChanged(levels_, update_enabled_);
}

void TUpdater::DownloadFile(const std::string& file_name, const std::string& url_folder,
                            const std::string& sub_folder) {
  Fetch(url_folder + file_name, sub_folder + file_name);
}

void TUpdater::Fetch(const std::string& url_path, const std::string& local) {
  if (settings_.ServerAddress.empty())
    throw EHttpError(
        "Er is geen adres van de updateserver ingesteld (hervonder --set-server-address URL)");
  std::string target = folder_.Resolve(local);
  ForceDirectories(target.substr(0, target.find_last_of('/')));
  http_.Get(settings_.ServerAddress + EncodeUrlPath(url_path), target);
}

void TUpdater::DownloadSupport(const std::string& file_name, const std::string& url_sub_folder,
                               const std::string& sub_folder) {
  DownloadFile(file_name, "/supports/" + url_sub_folder, sub_folder);
}

void TUpdater::CheckStopped() const {
  if (stop_requested_) throw EDownloadStopped("Het ophalen is gestopt.");
}

void TUpdater::Download() {
  // Each download starts with no stop asked, so an earlier RequestStop does not carry over.
  stop_requested_ = false;
  // Reconnects first so the customer code used in the file name below is current.
  PrepareConnection();
  bool active = true;
  while (active) {
    try {
      view_.ProcessMessages();
      view_.Log("Download: whatsnew.kvl");
      instruction_file_ = "whatsnew" + customer_code_ + ".kvl";
      try {
        Fetch("/supports/" + instruction_file_, kInstructionFile);
      } catch (const EDownloadStopped&) {
        // A stop is passed straight up so it does not trigger the general-file attempt.
        throw;
      } catch (const std::exception&) {
        // Any other failure of the customer's file falls back to the general file under the same
        // local name.
        instruction_file_ = "whatsnew.kvl";
        Fetch("/supports/" + instruction_file_, kInstructionFile);
      }
      view_.Log("Downloaded: " + Masked(instruction_file_, customer_code_));
      active = false;
    } catch (const EDownloadStopped& e) {
      view_.Log(e.Message());
      // A stopped download returns without processing instructions.
      return;
    } catch (const std::exception& e) {
      view_.Log(e.what());
      if (view_.Ask(qRetryDownload)) continue;
      // Yes restarts from the customer's file; No raises the error to the caller.
      throw;
    }
    // Reached only after a successful fetch, which also cleared active, so the loop ends after
    // this pass.
    ProcessInstructions();
  }
}

void TUpdater::DownloadNewUpdater() {
  stop_requested_ = false;
  try {
    DownloadFile("hervonder2.exe", "/public/", "");
  } catch (const EDownloadStopped& e) {
    view_.Log(e.Message());
    return;
  }
  view_.Inform("Hervonder wordt afgesloten en opnieuw opgestart, vanwege een interne update.");
  view_.CloseRequested();
}

TUpdateOutcome TUpdater::RunUpdate(bool service_mode) {
  // The checks run in order, backup, scripts present, other users, so no script starts unless all
  // of them pass.
  if (!view_.Ask(qBackupMade)) {
    view_.Failed("Maak eerst een backup, voordat u de conversie draait!!!");
    return uoNoBackup;
  }
  try {
    scripts_->CheckScriptsPresent(levels_);
  } catch (const EScriptError& e) {
    view_.Failed(e.Message());
    return uoScriptsMissing;
  }
  try {
    if (!service_mode && scripts_->OtherUsersActive()) {
      view_.Failed("Er zijn nog andere gebruikers actief. Sluit Kavelon op die P.C's");
      return uoOtherUsers;
    }
    scripts_->RunUpdate(levels_);
  } catch (const std::exception& e) {
    view_.Failed(e.what());
    return uoFailed;
  }
  view_.Inform("Conversie succesvol beëindigd");
  view_.CloseRequested();
  return uoDone;
}

TUpdateOutcome TUpdater::RunOneOffScript(const std::string& file) {
  if (!view_.Ask(qBackupMade)) {
    view_.Failed("Maak eerst een backup, voordat u de conversie draait!!!");
    return uoNoBackup;
  }
  try {
    scripts_->RunUpdateScript(1, file);
  } catch (const std::exception& e) {
    view_.Failed(e.what());
    return uoFailed;
  }
  // Unlike RunUpdate, no CloseRequested follows, so the updater stays open.
  view_.Inform("Script succesvol beëindigd");
  return uoDone;
}

void TUpdater::Finish(bool start_main_program) {
  // Finish raises nothing: any error while closing, saving or starting is swallowed by the
  // catch-all below.
  try {
    if (database_->Connected()) database_->Close();
    // An empty list does not overwrite WeHave.kvl.
    if (we_have_.Count() > 0) SaveWeHave();
    view_.ProcessMessages();
    if (!start_main_program) return;
    auto program = FindFileIgnoringCase(folder_.Root(), settings_.MainProgram);
    // The program starts in the installation folder with the alias as its only argument; failing
    // to find or start it gives an error box.
    if (!program || !StartDetached(*program, {alias_}, folder_.Root()))
      view_.ShowError("Kan Kavelon niet starten.");
  } catch (...) {
  }
}
