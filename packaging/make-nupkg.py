"""make-nupkg.py CSPROJ ASSEMBLY DLL64 DLL32 OUTDIR: the NuGet package of the .NET binding,
OUTDIR/ID.VERSION.nupkg, written as `nuget pack` lays one out (an Open Packaging Conventions
zip): the .nuspec, [Content_Types].xml, _rels/.rels and the core properties, the managed
ASSEMBLY under lib/net461/, the two tonegate.dll under runtimes/win-x64/native/ and
runtimes/win-x86/native/, the binding's README.md and the notices of the runtime libraries that
the DLLs link statically (packaging/THIRD-PARTY-NOTICES.txt). Id, authors, description, tags,
license and readme come from CSPROJ, the version from the tree's VERSION file. The package is
reproducible: entries in a fixed order, every date the same.
"""
import os
import sys
import xml.etree.ElementTree as ET
import zipfile
from xml.sax.saxutils import escape

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
FRAMEWORK_FOLDER = "net461"      # the API the binding keeps to: netstandard2.0's, as net461 has it
FRAMEWORK_NAME = ".NETFramework4.6.1"
ZIP_DATE = (1980, 1, 1, 0, 0, 0)
NUSPEC_NS = "http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd"
CONTENT_TYPES = [
    ("rels", "application/vnd.openxmlformats-package.relationships+xml"),
    ("psmdcp", "application/vnd.openxmlformats-package.core-properties+xml"),
    ("nuspec", "application/octet"),
    ("dll", "application/octet"),
    ("md", "application/octet"),
    ("txt", "application/octet"),
]
NOTICES = "THIRD-PARTY-NOTICES.txt"


def project_properties(csproj):
    """The package properties of the SDK-style project (its PropertyGroup elements)."""
    tree = ET.parse(csproj)
    return {e.tag: (e.text or "").strip() for group in tree.getroot().iter("PropertyGroup")
            for e in group}


def nuspec(p, version):
    tags = " ".join(t for t in p["PackageTags"].split(";") if t)
    return """<?xml version="1.0" encoding="utf-8"?>
<package xmlns="%s">
  <metadata>
    <id>%s</id>
    <version>%s</version>
    <authors>%s</authors>
    <license type="expression">%s</license>
    <licenseUrl>https://licenses.nuget.org/%s</licenseUrl>
    <readme>%s</readme>
    <description>%s</description>
    <tags>%s</tags>
    <dependencies>
      <group targetFramework="%s" />
    </dependencies>
  </metadata>
</package>
""" % (NUSPEC_NS, escape(p["PackageId"]), version, escape(p["Authors"]),
       escape(p["PackageLicenseExpression"]), escape(p["PackageLicenseExpression"]),
       escape(p["PackageReadmeFile"]), escape(p["Description"]), escape(tags), FRAMEWORK_NAME)


def core_properties(p, version):
    return """<?xml version="1.0" encoding="utf-8"?>
<coreProperties xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns="http://schemas.openxmlformats.org/package/2006/metadata/core-properties">
  <dc:creator>%s</dc:creator>
  <dc:description>%s</dc:description>
  <dc:identifier>%s</dc:identifier>
  <version>%s</version>
  <keywords>%s</keywords>
  <lastModifiedBy>tonegate make-nupkg.py</lastModifiedBy>
</coreProperties>
""" % (escape(p["Authors"]), escape(p["Description"]), escape(p["PackageId"]), version,
       escape(p["PackageTags"].replace(";", " ")))


def relationships(nuspec_name, properties_name):
    return """<?xml version="1.0" encoding="utf-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Type="http://schemas.microsoft.com/packaging/2010/07/manifest" Target="/%s" Id="R1" />
  <Relationship Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="/%s" Id="R2" />
</Relationships>
""" % (nuspec_name, properties_name)


def content_types():
    defaults = "".join('  <Default Extension="%s" ContentType="%s" />\n' % pair
                       for pair in CONTENT_TYPES)
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">\n'
            + defaults + "</Types>\n")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def build(csproj, assembly, dll64, dll32, out_dir):
    p = project_properties(csproj)
    with open(os.path.join(ROOT, "VERSION")) as f:
        version = f.read().strip()
    package_id = p["PackageId"]
    nuspec_name = package_id + ".nuspec"
    properties_name = "package/services/metadata/core-properties/%s.psmdcp" % package_id
    entries = [
        ("_rels/.rels", relationships(nuspec_name, properties_name).encode()),
        (nuspec_name, nuspec(p, version).encode()),
        ("lib/%s/%s" % (FRAMEWORK_FOLDER, os.path.basename(assembly)), read(assembly)),
        ("runtimes/win-x64/native/tonegate.dll", read(dll64)),
        ("runtimes/win-x86/native/tonegate.dll", read(dll32)),
        (p["PackageReadmeFile"], read(os.path.join(os.path.dirname(csproj),
                                                   p["PackageReadmeFile"]))),
        (NOTICES, read(os.path.join(ROOT, "packaging", NOTICES))),
        (properties_name, core_properties(p, version).encode()),
        ("[Content_Types].xml", content_types().encode()),
    ]
    os.makedirs(out_dir, exist_ok=True)
    target = os.path.join(out_dir, "%s.%s.nupkg" % (package_id, version))
    with zipfile.ZipFile(target + ".part", "w", zipfile.ZIP_DEFLATED) as package:
        for name, data in entries:
            item = zipfile.ZipInfo(name, ZIP_DATE)
            item.external_attr = 0o644 << 16
            item.compress_type = zipfile.ZIP_DEFLATED
            package.writestr(item, data)
    os.replace(target + ".part", target)
    return target


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__.split("\n\n")[0])
    print(build(*sys.argv[1:]))
