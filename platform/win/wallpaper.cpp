#include "wallpaper.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <vector>

#include "platform/win/files.h"

namespace {

constexpr int kToolTimeoutMs = 10000;

using Command = QStringList;  // the program's name, then its arguments

bool InDesktop(const QStringList& desktops, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (desktops.contains(QString(name), Qt::CaseInsensitive)) return true;
    return false;
}

// Runs the command found on PATH; false when it is missing or fails. With output, its
// standard output is given back.
bool Run(const Command& command, QString* output = nullptr) {
    const QString program = QStandardPaths::findExecutable(command.first());
    if (program.isEmpty()) return false;
    QProcess process;
    process.start(program, command.mid(1));
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output) *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool Found(const QString& tool) { return !QStandardPaths::findExecutable(tool).isEmpty(); }

// XFCE keeps one picture per monitor and workspace: every last-image property is set.
std::vector<Command> XfceCommands(const QString& file) {
    QString listing;
    Run({"xfconf-query", "-c", "xfce4-desktop", "-l"}, &listing);
    std::vector<Command> commands;
    for (const QString& property : listing.split('\n', Qt::SkipEmptyParts))
        if (property.endsWith("/last-image"))
            commands.push_back({"xfconf-query", "-c", "xfce4-desktop", "-p", property, "-s", file});
    if (commands.empty())
        commands.push_back({"xfconf-query", "-c", "xfce4-desktop", "-p", "/backdrop/screen0/monitor0/workspace0/last-image",
                            "-n", "-t", "string", "-s", file});
    return commands;
}

// The commands of the running desktop, or none when its tool is missing.
std::vector<Command> DesktopCommands(const QString& file) {
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(':', Qt::SkipEmptyParts);
    // A URI carries a space or a '#' of the path percent-encoded.
    const QString uri = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    if (InDesktop(desktops, {"KDE"}) && Found("plasma-apply-wallpaperimage"))
        return {{"plasma-apply-wallpaperimage", file}};
    if (InDesktop(desktops, {"XFCE"}) && Found("xfconf-query")) return XfceCommands(file);
    if (InDesktop(desktops, {"MATE"}) && Found("gsettings"))
        return {{"gsettings", "set", "org.mate.background", "picture-filename", file}};
    if (InDesktop(desktops, {"X-Cinnamon", "Cinnamon"}) && Found("gsettings"))
        return {{"gsettings", "set", "org.cinnamon.desktop.background", "picture-uri", uri}};
    if (InDesktop(desktops, {"GNOME", "Unity", "ubuntu", "Budgie", "Pantheon", "GNOME-Flashback"}) && Found("gsettings"))
        return {{"gsettings", "set", "org.gnome.desktop.background", "picture-uri", uri},
                {"gsettings", "set", "org.gnome.desktop.background", "picture-uri-dark", uri}};
    return {};
}

}  // namespace

bool SystemParametersInfo(unsigned action, unsigned, const std::string& winPath, unsigned) {
    std::string host;
    if (action != SPI_SETDESKWALLPAPER || !win::ToHostPath(winPath, host)) return false;
    const QString file = QString::fromStdString(host);
    std::vector<Command> commands = DesktopCommands(file);
    if (commands.empty()) commands = {{"feh", "--bg-fill", file}};
    // The first command decides; later ones (the dark-style key) may be unknown to an
    // older desktop.
    bool set = Run(commands.front());
    for (size_t i = 1; i < commands.size(); ++i) Run(commands[i]);
    return set;
}
