/*
 * Runs the updater without a window. The arguments become TUnattendedOptions, and RunUnattended
 * drives one TUpdater through Start, PrepareConnection, ReadVersions, Download, an optional
 * RunUpdate and Finish. A private view writes to the two streams and answers the updater's
 * questions itself. Failed and ShowError set a flag that decides the exit code, while an exception
 * out of any step ends the run at once with code 1.
 */
#include "updater/Unattended.h"

#include <ostream>
#include <stdexcept>

#include "updater/Updater.h"

namespace {

// Writes what the updater shows as lines and answers its questions from the options.
class TUnattendedView : public TUpdaterView {
 public:
  TUnattendedView(const TUnattendedOptions& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), err_(err) {}

  void StatementStarting(TScriptKind kind, int number, const std::string&) override {
    std::string label = kind == skConversion ? std::to_string(number) + ".SQL"
                                             : "U" + std::to_string(number) + ".SQL";
    // The header is printed only when the label differs from the last one, so consecutive
    // statements of one script give a single Script line.
    if (label != current_script_) out_ << "Script " << label << std::endl;
    current_script_ = label;
  }
  void Log(const std::string& line) override { out_ << line << std::endl; }
  void ProcessMessages() override {}
  void Inform(const std::string& text) override { out_ << text << std::endl; }
  void Failed(const std::string& text) override {
    err_ << "Fout: " << text << std::endl;
    failed = true;
  }
  void ShowError(const std::string& text) override {
    err_ << "Fout: " << text << std::endl;
    failed = true;
  }
  bool Ask(TQuestion question) override {
    // Only the backup question can be answered Yes; a No to qRetryDownload makes Download raise,
    // which ends the run.
    bool answer = question == qBackupMade && options_.backup_done;
    out_ << QuestionText(question) << (answer ? " Ja" : " Nee") << std::endl;
    return answer;
  }
  void LevelsChanged(const TLevels&, bool) override {}
  void WorkBegin(int64_t) override {}
  void Work(int64_t) override {}
  void WorkEnd() override {}
  void ShowUpdatePage() override {}
  void CloseRequested() override { closed = true; }

  bool failed = false;  // a step failed
  bool closed = false;  // the updater is done

 private:
  const TUnattendedOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  std::string current_script_;  // the script whose statements run now
};

}  // namespace

bool IsUnattended(const std::vector<std::string>& arguments) {
  for (const std::string& a : arguments)
    if (a == "--unattended") return true;
  return false;
}

TUnattendedOptions ParseUnattended(const std::vector<std::string>& arguments) {
  TUnattendedOptions options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--unattended") continue;
    if (a == "--backup-done") {
      options.backup_done = true;
    } else if (a == "--alias" && i + 1 < arguments.size()) {
      // An --alias without a following value falls to the error branch; a repeated --alias keeps
      // the last value.
      options.alias = arguments[++i];
    } else {
      throw std::invalid_argument("onbekende optie: " + a);
    }
  }
  return options;
}

int RunUnattended(const TUnattendedOptions& options, std::ostream& out, std::ostream& err) {
  TUnattendedView view(options, out, err);
  try {
    TUpdater updater(THervonderSettings::Load(), view);
    std::vector<std::string> parameters;
    // The alias travels as the third Start parameter, with "0" for both notification endpoints.
    if (!options.alias.empty()) parameters = {"0", "0", options.alias};
    updater.Start(parameters);
    updater.PrepareConnection();
    updater.ReadVersions();
    updater.Download();
    // The scripts run only when no step failed, nothing asked to close and ReadVersions found
    // pending work.
    if (!view.failed && !view.closed && updater.UpdateEnabled()) updater.RunUpdate(false);
    // false: the main program is not started.
    updater.Finish(false);
  } catch (const std::exception& e) {
    err << "Fout: " << e.what() << std::endl;
    return 1;
  }
  return view.failed ? 1 : 0;
}
