/*
 * Answers "system-info" from a table of plain values and callbacks describing the build, libraries
 * and OpenGL. The OpenGL callbacks run when facts are gathered, and each first checks for a
 * current context on the calling thread. A caller's own collector leaves the registered sources
 * untouched.
 */
#include "app/ipc/ipc_info_commands.h"

#include <GLFW/glfw3.h>

#include "app/core/source_revision.h"
#include "app/core/version.h"
#include "color/ocio_config.h"
#include "media/library_versions.h"

SystemInfoSources PlayerSystemInfoSources() {
  SystemInfoSources s;
  s.version = VestrelVersion::kBuild;
  s.commit = VestrelSource::kRevision;
  s.tree_modified = VestrelSource::kModified;
  s.gl_get_string = [](std::uint32_t name) {
    if (glfwGetCurrentContext() == nullptr) return std::string();
    const GLubyte* text = glGetString(static_cast<GLenum>(name));
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
  };
  s.gl_get_integers = [](std::uint32_t pname, std::int32_t* values) {
    if (glfwGetCurrentContext() == nullptr) return false;
    // Errors left by earlier calls are drained first, so the check after the query reports a
    // failure of this query alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGetIntegerv(static_cast<GLenum>(pname), reinterpret_cast<GLint*>(values));
    return glGetError() == GL_NO_ERROR;
  };
  s.gl_get_error = [] { return glfwGetCurrentContext() == nullptr ? 0u : static_cast<std::uint32_t>(glGetError()); };
  AddMediaLibraryVersions(s);
  s.ocio_version = OcioConfigLogic::OcioLibraryVersion();
  s.ocio_config_label = [] { return OcioConfigLogic::OcioSystemInfoLabel(g_ocio); };
  return s;
}

void RegisterInfoCommands(IpcCommandHandlers& h, std::function<SystemInfo()> collect) {
  if (!collect) {
    SetSystemInfoSources(PlayerSystemInfoSources());
    collect = [] { return CollectSystemInfo(); };
  }
  h.Set("system-info", [collect](IpcCall& c) { c.Reply(SystemInfoJson(collect())); });
}
