#!/usr/bin/env bash
# Fails when a source file includes what its layer may not (the README's "What may include
# what"): one rule a line, the files it covers, the includes they must not name and why. A
# host's CMakeLists.txt is checked too: it builds the sources of its own folder only, so a
# path from the source root into host/ or up out of its folder is another host's code.
set -euo pipefail
cd "$(dirname "$0")/.."

# files (an extended regex on the path) @ forbidden include (an extended regex) @ why
rules=$(cat <<'RULES'
^engine/ @ #include ["<](app|race|terrain|overlays|scenes|ghost|online|leaderboard|server|host)/ @ the engine depends on nothing of ours
^engine/(src|include)/ @ #include <(SDL|GL/|GLES|EGL/|jni\.h) @ the engine's GL backend sits in engine/gl
^Classes/ @ #include <(SDL|GL/|GLES|EGL/|jni\.h|curl/|sqlite3\.h|hiredis/|boost/) @ the game holds no platform API
^Classes/ @ #include ["<](host|server|leaderboard)/ @ the game does not know its hosts or the service
^Classes/race/ @ #include "overlays/ @ the race builds its display and overlays through interfaces
^Classes/race/(Player|PhysicEntity)\. @ #include "race/GameScene\.h" @ the car reports to its race through CarEvents
^Classes/overlays/HUDLayer\. @ #include "race/(GameScene|Player)\.h" @ the display drives the race through RaceControls
^Classes/overlays/ @ #include "race/Player\.h" @ the overlays read the car through the race
^leaderboard/ @ #include ["<](engine|app|race|terrain|overlays|scenes|ghost|online|server|host)/ @ the leaderboard knows no game
^server/ @ #include ["<](engine|app|race|terrain|overlays|scenes|ghost|online|host)/ @ the service knows no game
^host/common/ @ #include <(SDL|jni\.h|emscripten) @ the shared host code holds no platform API
^host/online/ @ #include <(SDL|jni\.h) @ the transports use only their HTTP library
^host/(common|online)/ @ #include ["<]server/ @ the hosts talk to the service over its wire only
^host/sdl/ @ #include <(GL/|GLES|EGL/|jni\.h|emscripten) @ the SDL hosts' shared code holds SDL and no other platform API
^host/[^/]+/CMakeLists\.txt$ @ \}/host/|\.\./|/\.\.([)"[:space:]]|$) @ a host compiles and includes its own folder only; another host's code comes in as that host's library
RULES
)

failed=0
files=$(git ls-files '*.cpp' '*.h' '*CMakeLists.txt' 2>/dev/null)
while IFS= read -r rule; do
  [ -n "$rule" ] || continue
  where=${rule%% @ *} rest=${rule#* @ }
  forbidden=${rest%% @ *} why=${rest#* @ }
  mapfile -t covered < <(printf '%s\n' "$files" | grep -E "$where" || true)
  [ "${#covered[@]}" -gt 0 ] || continue
  status=0
  hits=$(grep -HnE -- "$forbidden" "${covered[@]}") || status=$?
  if [ "$status" -gt 1 ]; then
    echo "check-layers: bad rule: $forbidden"
    exit 2
  fi
  if [ "$status" -eq 0 ]; then
    printf '%s:\n%s\n' "$why" "$(sed 's/^/  /' <<< "$hits")"
    failed=1
  fi
done <<< "$rules"
if [ "$failed" -ne 0 ]; then
  echo "check-layers: includes across the layers above"
  exit 1
fi
echo "check-layers: every file includes only what its layer may"
