#include "platform/web/web_storage.hpp"

#include <emscripten.h>

namespace {

// clang-format off
EM_JS(void, tf_storage_sync, (), {
  var s = Module.tfStorage;
  s.requests++;
  if (s.busy) {
    s.again = true;
    return;
  }
  var run = function() {
    s.busy = true;
    s.again = false;
    FS.syncfs(false, function(err) {
      s.busy = false;
      if (err) {
        s.failed++;
      } else {
        s.synced++;
      }
      if (s.again) run();
    });
  };
  run();
});
EM_JS(int, tf_storage_hand_out, (const char* file), {
  return Module.tfReplays ? Module.tfReplays.download(UTF8ToString(file)) : 0;
});
// clang-format on

}  // namespace

namespace tf {

void sync_storage() {
  tf_storage_sync();
}

bool hand_out(const std::string& file) {
  return tf_storage_hand_out(file.c_str()) != 0;
}

}  // namespace tf
