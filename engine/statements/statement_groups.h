// The statement groups, one unit each: every group exports the kinds it runs (name, handler, result
// fields, own check), and the dispatch table joins them. A new kind of a group touches its unit only.
#pragma once

#include "script/statement_kind.h"

#include <vector>

// Flow control (statements_flow.cpp).
std::vector<StatementKind> FlowStatementKinds();
// Wizard dialogs, message boxes, balloons and the tray (statements_dialogs.cpp).
std::vector<StatementKind> DialogStatementKinds();
// Variables and text (statements_text.cpp).
std::vector<StatementKind> TextStatementKinds();
// File queries (statements_files.cpp).
std::vector<StatementKind> FileStatementKinds();
// "Run Program" and "Run Program As" (statements_programs.cpp).
std::vector<StatementKind> ProgramStatementKinds();
// The .NET tools: native images, installer classes, assembly registration (statements_dotnet.cpp).
std::vector<StatementKind> DotNetStatementKinds();

// Registry, process, service, window, COM server and environment statements (statements_registry.cpp).
std::vector<StatementKind> RegistryStatementKinds();
// Windows level, system questions, file versions and folder locations (statements_system_info.cpp).
std::vector<StatementKind> SystemInfoStatementKinds();

// Network shares and access lists (statements_shares.cpp).
std::vector<StatementKind> ShareStatementKinds();
// Scheduled tasks of the Task Scheduler (statements_tasks.cpp).
std::vector<StatementKind> TaskStatementKinds();

// Install-type statements (statements_install_types.cpp): they record installer properties for the package.
std::vector<StatementKind> InstallTypeStatementKinds();
// Apply Changes and Apply Patch (statements_apply.cpp): the installer run, the engine cache and the
// uninstall registration.
std::vector<StatementKind> ApplyStatementKinds();
// Component statements (statements_components.cpp): the component lists of the feature selection.
std::vector<StatementKind> ComponentStatementKinds();
// Installer state statements (statements_installer_state.cpp).
std::vector<StatementKind> InstallerStateStatementKinds();
// The command header of the statement at index (0-based); raises when the script gives it none.
std::string GetCommandHeader(int index);

// Web media blocks, archive extraction and light-mode setups (statements_media.cpp).
std::vector<StatementKind> MediaStatementKinds();
// IIS sites, virtual folders and their properties (statements_iis.cpp).
std::vector<StatementKind> IisStatementKinds();
// The kind of every statement whose kind the script's plug-in list names (statements_plugins.cpp).
StatementKind PluginStatementKind();

// The end of a run closes the file that Read from Text File keeps open.
void CloseStatementTextFile();
