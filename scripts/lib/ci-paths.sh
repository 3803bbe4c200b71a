# Sourced by the CI stages: the build folders they share and what the later ones reuse from the Release
# build (scripts/ci/release-build.sh makes it).
jobs=${TARVO_JOBS:-$(nproc)}
release_build=${TARVO_RELEASE_BUILD:-build/test}
release_build="$(realpath -m "$release_build")"
# The Release bundles, the VST3 factory presets beside them, the artwork tool that draws the images and
# JUCE's modules compiled once: the clang build takes them instead of compiling JUCE again.
bundles="$release_build/MorvishTarvoX_artefacts/Release"
artwork="$release_build/tools/artwork/tarvo_artwork_artefacts/Release/tarvo_artwork"
juce_base="$release_build/libtarvo_juce_base.a"
# The one clang build: ASan+UBSan over the suite, and the libFuzzer targets.
clang_build=build/asan
tsan_build=build/tsan
