# Shared by the project's scripts: installs what the build needs and builds it.
# Source it; it sets ROOT and BUILD_DIR.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

APT_PACKAGES=(
    cmake ninja-build g++ pkg-config
    juce-modules-source
    libgtest-dev
    xvfb x11-apps xdotool
    lilv-utils
    libfftw3-dev libzita-convolver-dev libsamplerate0-dev
    clang libclang-rt-14-dev
)

install_packages() {
    local missing=()
    for package in "${APT_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "== installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
    fi
}

configure_and_build() {
    local jobs
    jobs="$(nproc)"
    if [ ! -f "$BUILD_DIR/build.ninja" ]; then
        cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
    fi
    cmake --build "$BUILD_DIR" --parallel "$jobs"
}

bundle_path() {
    echo "$BUILD_DIR/EmberHollow_artefacts/Release/VST3/EmberHollow1.vst3"
}
