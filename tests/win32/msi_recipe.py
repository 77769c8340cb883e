"""The build's own recipe for the installer (packaging/windows/build_msi.cmake), run by the tests
to build the package again: another version, or signed."""
import os
import subprocess


def build_msi(stage, version, output, *signing):
    """Builds `output` from the staged document and files in `stage`, for `version`; `signing`
    adds the certificate's arguments of the recipe."""
    subprocess.run([os.environ['CMAKE_COMMAND'], '-DSTAGE=' + stage,
                    '-DDOCUMENT=' + os.environ['TARMEL_MSI_DOCUMENT'], '-DVERSION=' + version,
                    '-DOUTPUT=' + output, '-DWIXL=' + os.environ['TARMEL_WIXL'],
                    '-DMSIBUILD=' + os.environ['TARMEL_MSIBUILD'], *signing,
                    '-P', os.environ['TARMEL_MSI_BUILD_SCRIPT']],
                   check=True, capture_output=True)
