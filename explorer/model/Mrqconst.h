// The explorer's message table: error messages, confirmations, warnings and captions, each a
// named constant with its exact text. Messages with %s / %d placeholders are formatted with
// Format (platform/Format.h) or MrqErrorFmt (Mrqerror.h).
#pragma once

// Error messages.
inline constexpr char SErrorMissingStringAt[] = "A closing %s is missing after character %d";
inline constexpr char SErrorCannotContain[] = "%s cannot contain %s";
inline constexpr char SErrorNoValue[] = "A value must be specified for %s";
inline constexpr char SErrorBadValue[] = "%s cannot have a value of %s";
inline constexpr char SErrorCyclicValue[] = "Cycles are not allowed: %s cannot depend on %s";
inline constexpr char SErrorValueBelowMin[] = "%s must be at least %s";
inline constexpr char SErrorValueAboveMax[] = "%s must be no greater than %s";
inline constexpr char SErrorResultWithMoreActions[] =
    "A result set was generated, but there are more statements";
inline constexpr char SErrorSaveStream[] = "SaveStream error: %s not found";
inline constexpr char SErrorNoDefine[] = "No %s defined for %s";
inline constexpr char SErrorNoProperty[] = "Property %s does not exist";
inline constexpr char SErrorNoObject[] = "Object %s does not exist";
inline constexpr char SErrorNoObjectInSet[] =
    "Object not found.  %s must be refreshed, or is incomplete";
inline constexpr char SErrorSaveOrCancel[] = "Edits to %s must first be applied or cancelled";
inline constexpr char SErrorXactActive[] =
    "A transaction is in progress.  First commit or rollback";
inline constexpr char SErrorNoExplorer[] = "No schemascope defined for %s";
inline constexpr char SErrorNoRepository[] = "No data dictionary is selected";
inline constexpr char SErrorFieldMismatch[] =
    "Field mismatch between %s = %s(%d) and DB %s = %s(%d)";
inline constexpr char SErrorInvalidName[] = "\"%s\" is not a valid name";
inline constexpr char SErrorNameNotUnique[] = "\"%s\" is not a unique name";
inline constexpr char SErrorNoDbDict[] =
    "%s was not found or identified.  It is needed to explore databases";
inline constexpr char SErrorBadDbDictVersion[] = "%s version mismatch: expecting %s, found %s";
inline constexpr char SErrorCannotCreate[] = "Cannot create a new %s";
inline constexpr char SErrorCannotEdit[] = "Cannot edit %s";
inline constexpr char SErrorTooMany[] = "There may only be %d %s %s";
inline constexpr char SErrorInternal[] = "Internal error";
inline constexpr char SErrorMapping[] = "Mapping error";
inline constexpr char SErrorSyntax[] = "Syntax error";
inline constexpr char SErrorNotSupported[] = "Operation not supported";

// Confirmations and warnings shown by the window.
inline constexpr char SWarningSave[] = "Do you want to save?";
inline constexpr char SConfirmImport[] = "Import %s into dictionary %s?";
inline constexpr char SConfirmDelete[] = "Delete %s?";
inline constexpr char SConfirmSave[] = "Save all edits to %s?";
inline constexpr char SConfirmCancel[] = "Cancel all edits to %s?";
inline constexpr char SConfirmRename[] = "Rename %s to %s?";
inline constexpr char SConfirmExists[] = "%s already exists.  Replace it?";
inline constexpr char SWarningLoss[] = "%s must be re-created to save your edits.";
inline constexpr char SWarningDataLoss[] = "Data contained within it will be lost.";

// Captions and other texts of the window and the node kinds.
inline constexpr char SDefinitionOf[] = "Definition of %s";
inline constexpr char SSummaryOf[] = "Summary of %s";
inline constexpr char STextOf[] = "Text of %s";
inline constexpr char SCompleteTextOf[] = "Complete text of %s";
inline constexpr char SContentsOf[] = "Contents of %s";
inline constexpr char SExecuteSQL[] = "Execute SQL queries in database %s";
inline constexpr char SBlobExploreCaption[] = "Column:";
inline constexpr char SBlobNoDisplay[] = "Blob format cannot be displayed";
inline constexpr char SRange[] = "Range";
inline constexpr char SFrom[] = "From";
inline constexpr char STo[] = "To";
inline constexpr char SDelete[] = "Delete";
inline constexpr char SUnregister[] = "Unregister";
inline constexpr char SCreateNew[] = "Create a new";
inline constexpr char SRegister[] = "Register an existing";
inline constexpr char SItemsInSet[] = "%d %s in %s.";
inline constexpr char SExecutedOk[] = "Execution complete";
inline constexpr char SRowsAffected[] = "%d rows were affected";
inline constexpr char SImport[] = "Import to Dictionary";
inline constexpr char SDatabaseTypeHint[] = "The type of database";
inline constexpr char SDRAlias[] = "Database";
inline constexpr char SDRTable[] = "Table";
inline constexpr char SDRDesc[] = "Description";
inline constexpr char SDRLd[] = "Language";
inline constexpr char SZDESDD[] = "ZDESDD";
inline constexpr char SDbInformixANSI[] = "%s, ANSI";
inline constexpr char SDbInformixOnline[] = "%s, Online";
inline constexpr char SDbInformixXact[] = "%s, with logging";
inline constexpr char SUnknownVersion[] = ": Unknown Version: ";
inline constexpr char STableTypeTitle[] = "Table Type";
inline constexpr char SPrimary[] = "<Primary>";
inline constexpr char SPrimaryFields[] = "Primary Fields";
inline constexpr char SForeignFields[] = "Foreign Fields";
inline constexpr char SFields[] = "Fields";
inline constexpr char SSelect[] = "Select";
inline constexpr char SName[] = "Name";
inline constexpr char SDescending[] = "Descending";
inline constexpr char SItems[] = "items";
inline constexpr char SNone[] = "<none>";
inline constexpr char SDatabaseType[] = "Type";
