# shellcheck shell=bash disable=SC2154  # root, work and the tools come from the sourcing script
# The local world the demo boots against, sourced by run-demo and run-crash-test: a fresh work
# folder, a package signing key made for the run, the demo app's settings with its public key,
# the devserver on a free loopback port, the demo app as 1.0.1 and 1.0.2, and the signed update
# package between them with the release list that announces it.
#
# The sourcing script sets, before calling anything here:
#   world_prog  its own name, for messages and the work folder's marker
#   root        the repository
#   work        the work folder (made fresh by world_fresh_work)
#   content, devserver   the content tool and the devserver of the build
#   world_server_prefix  (optional array) a command the devserver runs under, e.g. taskset
# and gets back: server (the devserver's root), world_keys, settings, server_pid, port, ca,
# root_url.

step() { printf '\n== %s\n' "$*"; }
fail() {
  echo "$world_prog: FAILED: $*" >&2
  exit 1
}

# The work folder is ours alone: start it empty so the data folder is fresh. Only a folder
# that is empty or that an earlier run of the same script made is emptied.
world_fresh_work() {
  if [ -d "$work" ] && [ -n "$(ls -A "$work")" ] && [ ! -f "$work/.$world_prog" ]; then
    echo "$world_prog: $work is not empty and was not made by $world_prog; choose another --work" >&2
    exit 1
  fi
  rm -rf "$work"
  mkdir -p "$work"
  work=$(cd "$work" && pwd)
  touch "$work/.$world_prog"
  server="$work/server"
  mkdir -p "$server"
}

server_pid=""
stop_server() {
  [ -n "$server_pid" ] || return 0
  kill -TERM "$server_pid" 2>/dev/null || true
  for _ in $(seq 1 50); do
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}

world_signing_key() {
  step "package signing key (made now, never kept in git)"
  world_keys="$work/keys"
  mkdir -p "$world_keys"
  chmod 700 "$world_keys"
  openssl genpkey -algorithm ed25519 -out "$world_keys/package-key.pem" 2>/dev/null
  chmod 600 "$world_keys/package-key.pem"
  openssl pkey -in "$world_keys/package-key.pem" -pubout -out "$world_keys/package-pub.pem"
  echo "$world_keys/package-key.pem"

  # The demo app's settings plus the public key: the app then refuses unsigned packages.
  settings="$work/settings/gameshell.json"
  mkdir -p "$work/settings"
  local demo_settings="$root/apps/demo/gameshell.json"
  [ "$(tail -n 1 "$demo_settings")" = "}" ] ||
    fail "$demo_settings must end with a line holding only '}'"
  local pub_json
  pub_json=$(awk '{ printf "%s\\n", $0 }' "$world_keys/package-pub.pem")
  {
    sed '$d' "$demo_settings"
    printf ',\n  "packagePublicKey": "%s"\n}\n' "$pub_json"
  } >"$settings"
}

world_start_server() {
  step "devserver on a free loopback port"
  ${world_server_prefix[@]+"${world_server_prefix[@]}"} "$devserver" --port 0 --root "$server" \
    --app "$work/settings" >"$work/devserver.log" 2>&1 &
  server_pid=$!
  port=""
  ca=""
  for _ in $(seq 1 200); do  # 20 s at most
    port=$(sed -n 's|^devserver: listening on https://127\.0\.0\.1:\([0-9][0-9]*\)$|\1|p' \
      "$work/devserver.log")
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || { cat "$work/devserver.log" >&2; fail "the devserver exited"; }
    sleep 0.1
  done
  [ -n "$port" ] || { cat "$work/devserver.log" >&2; fail "the devserver did not start within 20 s"; }
  ca=$(sed -n 's|^devserver: ca-file ||p' "$work/devserver.log")
  [ -f "$ca" ] || fail "the devserver named no CA file"
  root_url="https://127.0.0.1:$port/"
  echo "devserver: $root_url (pid $server_pid), CA $ca"
}

# world_apps SRC [OVERLAY...]: the app 1.0.1 from SRC into $work/app-1.0.1; 1.0.2 from SRC with
# the demo's update and then each OVERLAY folder copied over it, into $work/app-1.0.2; the
# signed package between them, served by the devserver.
world_apps() {
  local src1=$1
  shift
  step "demo app 1.0.1 and its update 1.0.2"
  local src2="$work/src-1.0.2"
  cp -R "$src1" "$src2"
  cp -R "$root/samples/demo-update/." "$src2/"
  local overlay
  for overlay in "$@"; do cp -R "$overlay/." "$src2/"; done
  "$content" --app "$root/apps/demo" app "$src1" "$work/app-1.0.1" --version 1.0.1 --root-url "$root_url" \
    --settings "$settings" >"$work/content-1.0.1.log" || { cat "$work/content-1.0.1.log"; fail "app 1.0.1"; }
  tail -n 1 "$work/content-1.0.1.log"
  "$content" --app "$root/apps/demo" app "$src2" "$work/app-1.0.2" --version 1.0.2 --root-url "$root_url" \
    --settings "$settings" >"$work/content-1.0.2.log" || { cat "$work/content-1.0.2.log"; fail "app 1.0.2"; }
  tail -n 1 "$work/content-1.0.2.log"
  "$content" package "$work/app-1.0.1" "$work/app-1.0.2" "$server/packages/1.0.1-1.0.2.zip" \
    --sign "$world_keys/package-key.pem" --releases "$server/releases.json" --channel android
}
