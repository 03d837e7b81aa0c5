#!/usr/bin/env python3
# Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) from the same fixtures
# the tests build: Intel HEX files, bootloader answers, device-link step sequences, a program
# data file and databases made by velquin-cli, INI and side files, udat.dat.
#   fuzz/make_seeds.py BUILD/bin/velquin-cli
import os, sqlite3, struct, subprocess, sys, tempfile

CLI = sys.argv[1]
C = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')
work = tempfile.mkdtemp()
practice, fresh = os.path.join(work, 'practice'), os.path.join(work, 'fresh')
subprocess.run([CLI, 'sample-practice', '--program-dir', practice], check=True)
subprocess.run([CLI, 'export-program', '--program-dir', practice, '4',
                os.path.join(practice, 'custom.dat'), '--level', 'Level 2'], check=True)
subprocess.run([CLI, 'init-db', '--program-dir', fresh], check=True)
SEEDP, SEEDN = practice, fresh


def w(t, n, b):
    if isinstance(b, str):
        b = b.encode('latin-1')
    os.makedirs(os.path.join(C, t), exist_ok=True)
    with open(os.path.join(C, t, n), 'wb') as f:
        f.write(b)


# Intel HEX, as the firmware tests build it
def line(typ, addr, data):
    b = bytes([len(data), addr >> 8, addr & 255, typ]) + data
    return ':' + (b + bytes([(0x100 - sum(b) % 256) % 256])).hex().upper()


lin = lambda up: line(4, 0, bytes([up >> 8, up & 255]))
seg = lambda s: line(2, 0, bytes([s >> 8, s & 255]))
end = line(1, 0, b'')
recs = [lin(0x1D00)] + [line(0, i * 16, bytes(((i * 31 + b * 7) & 255) for b in range(16)))
                        for i in range(8)] + [end]
w('hex_file', 'firmware.hex', '\r\n'.join(recs) + '\r\n')
w('hex_file', 'boot_memory_and_start.hex',
  '\n'.join([lin(0x1D00), line(0, 2, b'123456789'), lin(0x1FC0), line(0, 0, b'\x01\x02'),
             line(5, 0, b'\x9d\x00\x00\x00'), end]) + '\n')
w('hex_file', 'segment.hex',
  '\n'.join([seg(0x1000), line(0, 0, b'abcd'), lin(0x1D04), line(0, 0xFFF0, bytes(range(32))), end]))
w('hex_file', 'long_record.hex', '\n'.join([lin(0x1D00), line(0, 0, bytes(range(255))), '', end]) + '\n')
w('hex_file', 'broken_lines.hex',
  '\n'.join([lin(0x1D00), ':10000000ZZ', ':0', line(0, 0, b'ab')[:-1], '  ', 'hello']) + '\n')


# bootloader answers: one 64-byte report each
def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def frame(payload):
    c = crc16(payload)
    out = bytearray([1])
    for x in payload + bytes([c & 255, c >> 8]):
        if x in (1, 4, 0x10):
            out.append(0x10)
        out.append(x)
    out.append(4)
    return bytes(out)


def report(p):
    f = frame(p)
    return f + b'\xff' * (64 - len(f))


w('bootloader_frames', 'bootinfo.bin', report(b'\x01\x02\x07'))
w('bootloader_frames', 'crc.bin', report(b'\x04\x10\x01'))
w('bootloader_frames', 'erase_program.bin', report(b'\x02') + report(b'\x03'))
w('bootloader_frames', 'escaped_noise.bin',
  b'\x00\x10' + frame(b'\x04\x04\x10') + b'\x01\x01\x04' + b'\xff' * 40)
cmd = b'\x03' + bytes([4, 0, 0, 0]) + b'abcd' + bytes([0x99])
w('bootloader_frames', 'program_command.bin',
  (frame(cmd) + b'\xff' * 64)[:64] + report(b'\x04' + struct.pack('<IIH', 0x9D000000, 0x106, 0x31C3)))

# device link: step sequences (see FuzzDeviceLink: 0-2 pass, 3 change, 4 replace, 5 lose,
# 6 time, 7 request, 8 presence, 9 write failures)
# Identification takes a few hundred steps of its own; the requests come after it.
IDLE = b'\x00' * 400
w('device_link', 'identify_only.bin', b'\x00')
w('device_link', 'read_table.bin', b'\x00' + IDLE + b'\x07\x00\x00' + b'\x00' * 200)
w('device_link', 'write_slot.bin',
  b'\x00' + IDLE + b'\x07\x00\x00' + b'\x00' * 800 + b'\x07\x03\x02' + b'\x00' * 400)
w('device_link', 'no_extension_short_records.bin',
  b'\x31' + IDLE + b'\x07\x00\x00' + b'\x00' * 100 + b'\x07\x01\x01' + b'\x00' * 200)
w('device_link', 'changed_answers.bin',
  b'\x00' + IDLE + b'\x07\x00\x00' + b'\x00\x03\x01\x02\x05' * 10 + b'\x04\x40' + bytes(range(64)) +
  b'\x05\x06\x20' + b'\x00' * 50)
w('device_link', 'bootloader.bin',
  b'\x00' + IDLE + b'\x07\x05\x00\x07\x0e\x01' + b'\x04\x40' + report(b'\x01\x02\x07') +
  b'\x06\x10\x07\x05\x00')
w('device_link', 'unplug_replug.bin', b'\x00' + b'\x00' * 30 + b'\x08' + b'\x06\x30' + b'\x88' + b'\x00' * 80)

# program data files: raw (first byte even) and shaped to size and checksum (odd)
dat = open(os.path.join(SEEDP, 'custom.dat'), 'rb').read()
w('program_file', 'custom_raw.dat', b'\x00' + dat)
w('program_file', 'custom_shaped.dat', b'\x01' + dat)
w('program_file', 'short.dat', b'\x01' + dat[:4000])

# INI files
w('ini_files', 'settings.ini',
  '[Update]\r\nAutomaticSWInstall=1\r\n[PMData-DLL]\r\nName=listnames.so\r\n[VelquinDev]\r\n'
  'IgnoreVelquinDevice=0\r\n[Database]\r\nPath=/srv/practice/Data.db\r\n')
w('ini_files', 'source_list_filters.ini',
  '\xef\xbb\xbf[ListTitles]\nMU=Music\nACTIVES=Active\nGM=G M\nEXT=Extern\nVL=Voices\n[MU]\n1=mu\n'
  '2=zz\n[VL]\n1=VL\n; comment\n# other\n[EXT]\n1=\n')
w('ini_files', 'odd.ini', '[a\nkey=value\n=x\n[ b ]\n k = v = w \r\n[B]\nK=second\n')

# trigger files and the SR order
w('trigger_files', 'mic.txt',
  '2A00;2AA0;20DC\r\n1000;2000;3000\r\n10;ZZ;30\r\n;2;3\r\nFFFFF;1;2;extra\r\n4;5;6\n7;8;9')
w('trigger_files', 'mixed_ends.txt', '1;2;3\r4;5;6\n\n7;8\r\nabc;def;012\r\n')
w('standard_sort', 'order.txt', '40\n 12\r012\r\n\r\n7\r\n40\r\n9999999999\n3')
w('standard_sort', 'crlf.txt', '12\r\n5\r\n300\r\n')

# udat.dat
w('udat', 'full.dat', bytes(range(64)))
w('udat', 'short.dat', bytes(range(20)))
w('udat', 'long.dat', bytes(range(80)))

# databases: the sample practice, a new file, a file of a 2.x release
w('database', 'sample_practice.db', open(os.path.join(SEEDP, 'Data.db'), 'rb').read())
w('database', 'new.db', open(os.path.join(SEEDN, 'Data.db'), 'rb').read())
p = os.path.join(work, 'twoera.db')
db = sqlite3.connect(p)
for s in [
        "CREATE TABLE Patient (ID INTEGER PRIMARY KEY ASC AUTOINCREMENT,Name CHAR(255) NOT NULL,"
        "FirstName CHAR(255),Device_ID INTEGER)",
        "CREATE TABLE Device (ID INTEGER PRIMARY KEY ASC AUTOINCREMENT,Serial CHAR(128))",
        "CREATE TABLE Therapy (ID INTEGER PRIMARY KEY ASC AUTOINCREMENT,Name CHAR(255),Client_ID "
        "INTEGER,DayCount INTEGER DEFAULT 1, CreateDate DATETIME,Comment TEXT,Template BOOLEAN, "
        "Status INTEGER, AliasTherapyName CHAR(255),Source_ID INTEGER)",
        "CREATE TABLE TherapyDays (ID INTEGER PRIMARY KEY ASC AUTOINCREMENT,Therapy_ID INTEGER,"
        "Session_ID INTEGER,Day_Nr INTEGER,Session_Nr INTEGER,DoneTime INTEGER, DoneFlag INTEGER)",
        "CREATE TABLE Session (ID INTEGER PRIMARY KEY ASC AUTOINCREMENT,Duration INTEGER,"
        "Sourcepath CHAR(255),Language CHAR(255),C1_1 INTEGER,C1_2 INTEGER,C2_1 INTEGER,C2_2 "
        "INTEGER,Delay INTEGER,Presession INTEGER,Filtering BOOLEAN,HPSlope INTEGER,HPFilter "
        "INTEGER,Start_f INTEGER,Stop_f INTEGER,ReverseSweep BOOLEAN,MicOpen_ID INTEGER,BoneBoost "
        "INTEGER,Balance INTEGER,Trigger_ID INTEGER,StartVol INTEGER,Predef_Filter INTEGER,"
        "FilterMode INTEGER,MicTrigger_ID INTEGER,MicFlag BOOLEAN,HSOffset INTEGER)",
        "CREATE TABLE PredefinedFilter (ID INTEGER PRIMARY KEY ASC AUTOINCREMENT,Nr INTEGER,Name "
        "CHAR(128))",
        "INSERT INTO PredefinedFilter (Nr,Name) VALUES (0,'LP 0-4000/12dB'),(1,'LP 0-6000/12dB'),"
        "(2,'LP 0-4000/24dB'),(3,'LP 0-6000/24dB'),(4,'BPU 800-6000/12dB')",
        "INSERT INTO Therapy (Name,Template,DayCount) VALUES ('Old SR','Y',1)",
        "INSERT INTO Therapy (Name,Template,DayCount,Client_ID) VALUES ('Client prog','N',1,1)",
        "INSERT INTO Patient (Name,FirstName) VALUES ('Ödön','Anna')",
        "INSERT INTO Session (Language,MicFlag,Stop_f) VALUES ('German','Y',0)",
        "INSERT INTO TherapyDays (Therapy_ID,Session_ID,Day_Nr,Session_Nr) VALUES (1,1,1,1)"]:
    db.execute(s)
db.commit()
db.close()
w('database', 'two_era.db', open(p, 'rb').read())

# update manifest (download.inf; its second half is also read as update.ini)
w('update_manifest', 'full.inf',
  '[Software]\r\nMajVers=6\r\nMinVers=1\r\nRelease=0\r\nSize=$1F400\r\n'
  'URL=software/velquin-program-manager_6.1.0-1_amd64.deb\r\n'
  '[Firmware-HW1]\r\nVersion=1.2c (Mar 05 2016)\r\nURL=fw\\hw1.hex\r\nSize=0x1000\r\n'
  '[Firmware-HW2]\r\nVersion=1.4c (Feb 03 2021)\r\nURL=fw/hw2.hex\r\nSize=5\r\n'
  '[Update]\r\nLink=http://updates.example/velquin\r\nUser=u\r\nPwd=p\r\nType=1\r\n')
w('update_manifest', 'odd.inf',
  '[software]\nmajvers=-1\nURL=../Data.db\nSize=99999999999\n[Firmware-HW3]\nVersion=1.4c\n'
  'URL=hw3.hex\n[Firmware-HW10]\nVersion=9.9z (Dec 31 2099)\nURL=a/b\\\n[Firmware-HW11]\n'
  'URL=x.hex\n[Update]\nLink=' + 'x' * 300 + '\n')
w('update_manifest', 'empty.inf', '')


# download status file: records of 778 bytes (three texts of a length byte and 255 bytes,
# status, progress and size little-endian, connection type)
def dl_record(name, dest, link, status, progress, size, ctype):
    def text(t):
        b = t.encode('latin-1')[:255]
        return bytes([len(b)]) + b + bytes(255 - len(b))
    return (text(name) + text(dest) + text(link) + bytes([status]) +
            struct.pack('<ii', progress, size) + bytes([ctype]))


w('download_status', 'queue.dat',
  dl_record('Info', '/p/download.inf', 'http://h/download.inf', 4, 120, 120, 0) +
  dl_record('hw2.hex', '/p/hw2.hex', 'fw/hw2.hex', 1, 64, 4096, 2))
w('download_status', 'odd.dat',
  dl_record('\x81\x8d\x8f\x90\x9d', '', 'https://h/x', 9, -1, -1, 7) + b'\x03abc')
w('download_status', 'short.dat', b'\x04Info')
