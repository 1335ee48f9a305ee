#!/usr/bin/env python3
"""The setup builder refuses, naming the line, what the engine would pass over without a word (a kind it
does not run, a field no kind reads) or what could not survive the script file (a scrambled password
holding a line break); and it fits a user's own package to the engine. Each case runs the builder as a
user does."""
import argparse
import os
import subprocess
import sys
import tempfile

PRODUCT = "product\n  code {11111111-2222-4333-8444-555555555555}\n  revision {66666666-7777-4888-9999-AAAAAAAAAAAA}\n"

# name, script after the product block, expected message (None: the build goes through)
SCRIPT_CASES = [
    ("known kinds and fields", "statement Set Variable\n  field A\n  field 1\nstatement End\n", None),
    ("misspelt kind", "statement Set Variable\n  field A\n  field 1\n\nstatement Set Variabel\n  field B\n",
     "setup.kvs:8: unknown statement kind 'Set Variabel'"),
    ("kind in other letter case", "statement apply changes\n",
     "setup.kvs:4: unknown statement kind 'apply changes' (did you mean 'Apply Changes'?"),
    ("field beyond a kind's fields", "statement Terminate with Exit Code\n  field 3\n  field 4\n",
     "setup.kvs:6: 'Terminate with Exit Code' (line 4) takes 1 field; this is field 2 of 2"),
    ("field on a kind without fields", "statement End\n  field x\n", "setup.kvs:5: 'End' (line 4) takes 0 fields"),
    ("plug-in kind named by the plugin list", "plugin Copy Logs\nstatement Copy Logs\n  field a\n  field b.dll\n",
     None),
    ("install-type kind: its fields are the package's", "statement Create Folder\n" + "  field x\n" * 7, None),
    ("password whose scrambled form holds a line feed", "mediapassword BLOCK " + "b" * 29 + "P\n",
     "setup.kvs:4: the scrambled password of block 'BLOCK' holds a line feed"),
    ("password whose scrambled form ends with a carriage return", "mediapassword BLOCK " + "a" * 30 + "\n",
     "setup.kvs:4: the scrambled password of block 'BLOCK' holds a carriage return at its end"),
]


def run_builder(source_dir, *arguments):
    return subprocess.run([sys.executable, os.path.join(source_dir, "tools", "kvtbuild.py"), *arguments],
                          capture_output=True, text=True)


def descramble(stored):
    text = bytes(byte ^ (position % 256) for position, byte in enumerate(stored)).decode("ascii")
    return bytes(int(text[i + 1] + text[i], 16) for i in range(0, len(text), 2)).decode("cp1252")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    args = parser.parse_args()
    os.makedirs(args.work_dir, exist_ok=True)
    work = tempfile.mkdtemp(prefix="kvtbuild-", dir=args.work_dir)
    failures = []
    script = os.path.join(work, "setup.kvs")
    compiled = os.path.join(work, "setup.bin")
    for name, body, expected in SCRIPT_CASES:
        with open(script, "w", encoding="cp1252", newline="\n") as f:
            f.write(PRODUCT + body)
        result = run_builder(args.source_dir, "--script", script, "--compiled-only", compiled)
        if expected is None and result.returncode != 0:
            failures.append(f"{name}: refused: {result.stderr}")
        elif expected is not None and (result.returncode == 0 or expected not in result.stderr):
            failures.append(f"{name}: wanted '{expected}', got {result.returncode}: {result.stderr}")

    # The password goes into the script scrambled, and comes back whole by the engine's own rule.
    password = "Pa$$ w0rd\xe9"
    with open(script, "w", encoding="cp1252", newline="\n") as f:
        f.write(PRODUCT + f"mediapassword WEBBLOCK {password}\n")
    result = run_builder(args.source_dir, "--script", script, "--compiled-only", compiled)
    lines = open(compiled, "rb").read().split(b"\r\n")
    section9 = lines[lines.index(b"{11111111-2222-4333-8444-555555555555}") + 9:]
    if result.returncode != 0 or section9[0] != b"WEBBLOCK" or descramble(section9[1]) != password:
        failures.append(f"scrambled password: {result.stderr} {section9[:2]}")

    failures += package_cases(args.source_dir, work)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


WXS = """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{code}" Name="Own" Language="1033" Version="1.0.0" Manufacturer="Own Maker"
           UpgradeCode="{{0A0A0A0A-1B1B-4C2C-8D3D-4E4E4E4E4E4E}}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="{cabinet}" EmbedCab="{embed}"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALLDIR" Name="Own">
          <Component Id="Main" Guid="{{1B1B1B1B-2C2C-4D3D-8E4E-5F5F5F5F5F5F}}">
            <File Id="One" Name="one.txt" Source="one.txt" KeyPath="yes"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Main" Level="1"><ComponentRef Id="Main"/></Feature>
  </Product>
</Wix>
"""


def own_package(work, name, code, embed=True):
    with open(os.path.join(work, "one.txt"), "w") as f:
        f.write("one\n")
    with open(os.path.join(work, name + ".wxs"), "w") as f:
        f.write(WXS.format(code=code, cabinet="own.cab", embed="yes" if embed else "no"))
    subprocess.run(["wixl", "-o", name + ".msi", name + ".wxs"], cwd=work, check=True, capture_output=True)
    return os.path.join(work, name + ".msi")


def msi_rows(package, table):
    lines = subprocess.run(["msiinfo", "export", package, table], capture_output=True, text=True,
                           check=True).stdout.replace("\r\n", "\n").split("\n")
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def package_cases(source_dir, work):
    """A user's own package: edited for the engine when it fits, refused with the reason when it cannot."""
    failures = []
    script = os.path.join(work, "setup.kvs")
    with open(script, "w") as f:
        f.write(PRODUCT + "statement End\n")
    engine = os.path.join(work, "engine.exe")
    with open(engine, "wb") as f:
        f.write(b"MZ engine image")
    out = os.path.join(work, "setup")
    fitting = own_package(work, "fitting", "{11111111-2222-4333-8444-555555555555}")
    result = run_builder(source_dir, "--engine", engine, "--script", script, "--msi", fitting, "--out", out,
                         "--name", "Own", "--res", "none")
    built = os.path.join(out, "Own.msi")
    if result.returncode != 0:
        failures.append(f"own package refused: {result.stderr}")
    else:
        attributes = [int(row["Attributes"] or 0) for row in msi_rows(built, "File")]
        if not attributes or any(a & 0x4000 == 0 or a & 0x2000 for a in attributes):
            failures.append(f"own package: files not marked as in the cabinet: {attributes}")
        summary = subprocess.run(["msiinfo", "suminfo", built], capture_output=True, text=True).stdout
        for line in ("Revision number (UUID): {66666666-7777-4888-9999-AAAAAAAAAAAA}", "Author: Own Maker",
                     "Template: Intel;1033"):
            if line not in summary:
                failures.append(f"own package: summary lacks '{line}':\n{summary}")
        if not os.path.exists(os.path.join(out, "data", "{11111111-2222-4333-8444-555555555555}")):
            failures.append("own package: no media marker data\\{ProductCode}")
    refusals = [
        ("another product's package", own_package(work, "other", "{99999999-2222-4333-8444-555555555555}"),
         "the package's ProductCode is {99999999-2222-4333-8444-555555555555}"),
        ("a package with an outside cabinet",
         own_package(work, "outside", "{11111111-2222-4333-8444-555555555555}", embed=False),
         "Media row 1 names the outside cabinet 'own.cab'"),
    ]
    for name, package, expected in refusals:
        result = run_builder(source_dir, "--engine", engine, "--script", script, "--msi", package, "--out",
                             os.path.join(work, "refused"), "--name", "Own", "--res", "none")
        if result.returncode == 0 or expected not in result.stderr:
            failures.append(f"{name}: wanted '{expected}', got {result.returncode}: {result.stderr}")
    return failures


if __name__ == "__main__":
    sys.exit(main())
