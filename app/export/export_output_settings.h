// The output-settings window: the export window in its role of editing one
// output of the export tab's recipe. Its records live with the export
// window's (export/export_window_records.h).
#pragma once

// Opens the window for that output of the tab's recipe; a negative or
// out-of-range index does nothing. Drawn from the next frame on.
void OpenExportOutputSettings(int output_index);
// Once a frame from the export dialog's controller; draws while
// g_show_export_output is set and closes when the output is gone.
void DrawExportOutputSettings();
// Closes the output-settings window and the watermark window without
// writing anything: the tab calls it when it loads another recipe, whose
// outputs the open windows do not edit.
void CloseExportOutputWindows();
