/*
 * Builds the property string for an installer run by joining small pieces chosen from the run's
 * facts. Pieces end in a blank, so they can be joined in sequence without separators. Install and
 * removal share one tail of source folders, while a patch names only the media folder.
 */
#include "services/msi_command_line.h"

namespace {

std::string Quoted(const std::string& text, bool quote) { return quote ? "\"" + text + "\"" : text; }

std::string FolderPiece(const char* name, const std::string& folder, bool quote) {
    return std::string(name) + "=" + Quoted(folder, quote) + " ";
}

std::string CommonPart(const MsiCommandInputs& in) {
    std::string part = in.allUsers ? "ALLUSERS=1 " : "ALLUSERS=\"\" ";
    if (in.disableRollback) part += "DISABLEROLLBACK=1 ";
    if (in.disableRestartManager) part += "MSIRESTARTMANAGERCONTROL=Disable ";
    return part;
}

// REBOOT=R suppresses the installer's own restart; patch lines do not carry it.
std::string RemovalTail(const MsiCommandInputs& in) {
    return FolderPiece("SRCDIR", in.dataFolder, in.quoteFolders) + "SOURCELIST=" + MsiSourceListText(in) + " " +
           FolderPiece("MEDIAPACKAGEPATH", in.mediaPackagePath, in.quoteFolders) + "REBOOT=R ";
}

// The installer's own product stays out of the list of installed programs: the engine registers the
// product itself and runs maintenance and removal through its cached copy.
std::string InstallTail(const MsiCommandInputs& in) {
    return "ARPSYSTEMCOMPONENT=1 ARPNOREMOVE=1 ARPNOMODIFY=1 ARPNOREPAIR=1 ARPINSTALLLOCATION=\"" +
           in.installLocation + "\" " + RemovalTail(in);
}

// The advertise flag counts only while the product is not installed. An advertised copy gets its
// features installed locally with ADVERTISE emptied; another installed copy is reinstalled, where
// the v in vomus recaches the package from its source.
std::string InstallHead(const MsiCommandInputs& in) {
    if (!in.productInstalled) return in.advertise ? "ADVERTISE=ALL " : "ADDLOCAL=ALL ";
    return in.advertisedInstall ? "ADDLOCAL=ALL ADVERTISE=\"\" " : "REINSTALL=ALL REINSTALLMODE=vomus ";
}

} // namespace

// One pair of quotes encloses the whole list, so either folder's need quotes both: C:\D and C:\My
// P give "C:\D;C:\My P".
std::string MsiSourceListText(const MsiCommandInputs& inputs) {
    return Quoted(inputs.dataFolder + ";" + inputs.packageFolder, inputs.quoteFolders || inputs.quotePackageFolder);
}

std::string BuildMsiCommandLine(const MsiCommandInputs& in) {
    switch (in.kind) {
    case MsiRunKind::Patch:
        return "ADDLOCAL=ALL " + CommonPart(in) + FolderPiece("SRCDIR", in.mediaFolder, in.quoteFolders) +
               FolderPiece("SRCDIREX", in.mediaFolder, in.quoteFolders);
    case MsiRunKind::Removal:
        return "REMOVE=ALL " + CommonPart(in) + RemovalTail(in);
    case MsiRunKind::Install:
    default:
        return InstallHead(in) + CommonPart(in) + InstallTail(in);
    }
}
