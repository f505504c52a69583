# Debian packages the project needs, and a helper that installs the missing ones.
# Sourced by scripts/test and scripts/run.

BUILD_PACKAGES=(
  cmake ninja-build g++ ccache pkg-config
  libcurl4-openssl-dev libasio-dev libcpp-httplib-dev libsimpleini-dev libzip-dev libssl-dev libsqlite3-dev
)
# The desktop shell and its end-to-end tests under a virtual display.
GUI_PACKAGES=(
  libgtk-3-dev libwebkit2gtk-4.1-dev libcanberra-dev libdbusmenu-gtk3-dev fonts-nanum
  fonts-noto-color-emoji
)
# The GUI and package tests: a virtual desktop and its tools; dpkg-dev and lintian build and check
# the Debian package.
GUI_TEST_PACKAGES=(
  dpkg-dev lintian xvfb xauth dbus dbus-x11 openbox tint2 xdotool x11-utils imagemagick curl python3 libglib2.0-bin
  xclip dunst
)
# The dev preset builds the tests and benchmarks too, so even configuring it needs these.
DEV_PRESET_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
)
TEST_PACKAGES=(
  "${DEV_PRESET_PACKAGES[@]}" nodejs iproute2
  locales
)
# scripts/run: curl for the port checks; with --check the virtual desktop and its window checks.
RUN_PACKAGES=(
  curl
)
RUN_CHECK_PACKAGES=(
  xvfb dbus openbox tint2 xdotool x11-utils python3
)

# ensure_packages PKG...: installs those not installed yet (apt-get update first).
ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}
