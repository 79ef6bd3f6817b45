// The "Import Directory" popup: the media found in a dropped folder, each
// with a tick, a thumbnail, its kind and its name, imported on request.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

extern bool g_replace_playlist_import;

// "[Video]" for a movie extension, else "[Sequence]".
std::string ImportItemTag(const std::string& path);
// "(Warning: will clear N items)" when replacing a playlist of rows, else empty.
std::string ImportReplaceWarning(bool replace, size_t rows);

// Adds the ticked paths in order (clearing first when replacing) and shows
// row 0 after a replace, else the first added row. `add` adds one path.
void ImportSelectedDirectoryItems(const std::vector<std::string>& items, const std::vector<bool>& ticks, bool replace,
                                  const std::function<void()>& clear, const std::function<void(int32_t)>& load_row,
                                  const std::function<void(const std::string&)>& add);
// Leaves the import idle: textures freed, items and ticks emptied.
void EndDirectoryImport();

// Once per frame inside the interface pass.
void DrawImportDirectoryPopup(const std::function<void()>& clear, const std::function<void(int32_t)>& load_row);
