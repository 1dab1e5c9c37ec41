#!/bin/sh
# Installs what building and testing TALDO needs on a Debian machine, when it is
# missing: a C++20 compiler, CMake, GoogleTest, libvterm, libical, cairo and
# pango with a monospaced font, poppler-utils for the PDF tests and mandoc to
# check the manual pages (and GlusterFS for the multi-machine tests, when it
# can be had).  Safe to run again.
set -e
need=""
command -v cmake >/dev/null 2>&1 || need="$need cmake"
command -v g++ >/dev/null 2>&1 || need="$need g++"
command -v make >/dev/null 2>&1 || need="$need make"
command -v pkg-config >/dev/null 2>&1 || need="$need pkg-config"
[ -f /usr/include/gtest/gtest.h ] || need="$need libgtest-dev"
[ -f /usr/include/gmock/gmock.h ] || need="$need libgmock-dev"
[ -f /usr/include/vterm.h ] || need="$need libvterm-dev"
[ -f /usr/include/libical/ical.h ] || need="$need libical-dev"
[ -f /usr/include/cairo/cairo-pdf.h ] || need="$need libcairo2-dev"
[ -f /usr/include/pango-1.0/pango/pangocairo.h ] || need="$need libpango1.0-dev"
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf ] || need="$need fonts-dejavu-core"
command -v pdftotext >/dev/null 2>&1 || need="$need poppler-utils"
command -v mandoc >/dev/null 2>&1 || need="$need mandoc"
if [ -n "$need" ]; then
  echo "setup: installing$need"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q $need
fi

# The multi-machine tests run stations on two mounts of a GlusterFS volume of
# this machine.  They are skipped where it cannot be had, so a failed install
# here is reported and does not stop the build.
if ! command -v glusterd >/dev/null 2>&1 || ! command -v glusterfs >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "setup: installing glusterfs-server glusterfs-client (for the multi-machine tests)"
  if ! DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q glusterfs-server glusterfs-client; then
    $SUDO apt-get update -q &&
      DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q glusterfs-server glusterfs-client ||
      echo "setup: GlusterFS could not be installed; the multi-machine tests will be skipped"
  fi
fi
