#include "thumblib/extract_media_lib.h"

#include <cstdlib>
#include <cstring>

#include "platform/base/files.h"
#include "thumblib/ff_decoder.h"

std::string DefaultLibAVFolder() {
  const std::string program_folder = GetExecutableDir();
  return program_folder.empty() ? std::string() : program_folder + "LibAV/";
}

TExtractMediaLib& EnsureMediaLib() {
  // Made under the language's once-only guard, so two first calls at the same moment share it.
  static TExtractMediaLib instance;
  return instance;
}

bool TExtractMediaLib::EnsureLibraries(const std::string& folder) {
  if (Libraries.Loaded()) return true;
  const char* system = std::getenv(kSystemLibAVVariable);
  const bool allow_system = !(system && std::strcmp(system, "0") == 0);
  return Libraries.Load(folder.empty() ? DefaultLibAVFolder() : folder, allow_system, LastError);
}

bool TExtractMediaLib::ExtractPicture(const std::string& file_name, const std::string& format_name, void** data,
                                      std::int64_t* size) {
  if (!data || !size) return false;
  *data = nullptr;
  *size = 0;

  std::lock_guard guard(Lock);
  LastError.clear();
  if (!EnsureLibraries({})) return false;

  TFFDecoder decoder(Libraries.Calls());
  if (!decoder.Open(file_name, format_name)) {
    LastError = decoder.LastError();
    return false;
  }
  // The picture is the second frame when there are two: the first is often black or a fade-in.
  decoder.DecodeNextFrame();
  decoder.DecodeNextFrame();
  TBmpImage image = decoder.FrameToBmp();
  decoder.Close();
  if (!image.Data) {
    LastError = decoder.LastError();
    return false;
  }
  *size = static_cast<std::int64_t>(image.Size);
  *data = image.Data.release();
  return true;
}
