#pragma once
// Talks to a TDeviceSimulator the way the device link does, with the link's own request
// builders (HID_Msg.h), so that both sides of the protocol are checked against each other.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <ostream>

#include "CoreApp.h"
#include "DeviceSimulator.h"
#include "HID_Msg.h"

/// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace velquin::test {

inline THidMessage MsgOf(const QByteArray& bytes) {
    return THidMessage::FromBytes(bytes);
}

class TLinkSide {
public:
    explicit TLinkSide(devsim::TDeviceSimulator& sim) : FSim(sim) {}

    /// Sends one request; every answer must be a sound 64-byte message.
    std::vector<THidMessage> Ask(const THidMessage& request) {
        const devsim::TSimWriteResult r = FSim.HandleOutputReport(request.ToOutputReport());
        EXPECT_TRUE(r.Written);
        std::vector<THidMessage> out;
        for (const QByteArray& a : r.Answers) {
            EXPECT_EQ(a.size(), kHidMsgSize);
            out.push_back(MsgOf(a));
        }
        return out;
    }

    /// Exactly one answer is expected (one answer per request).
    THidMessage AskOne(const THidMessage& request) {
        const auto answers = Ask(request);
        EXPECT_EQ(answers.size(), 1u);
        return answers.empty() ? THidMessage{} : answers.front();
    }

    /// Reads a memory table as the link does: the serial table by repeating the request,
    /// the others by next-frame requests with sub-command 3.
    std::vector<TMemory_Get_Ctr> ReadMemTable(uint8_t tag, int* frames = nullptr) {
        std::vector<TMemory_Get_Ctr> entries;
        THidMessage request =
            tag == TAG_SERIAL
                ? BuildSerialMemTableRequest(QDateTime(QDate(2019, 2, 17), QTime(9, 5, 3)))
                : BuildMemTableRequest(tag);
        int count = 0;
        for (int guard = 0; guard < 100; ++guard) {
            const THidMessage a = AskOne(request);
            ++count;
            EXPECT_TRUE(a.ChecksumValid());
            EXPECT_EQ(a.Command(), CMD_READ);
            EXPECT_EQ(a.SubCommand(), SUBCMD_MEMTABLE);
            EXPECT_EQ(a.Bytes[4], tag);
            const int n = a.Bytes[5];
            EXPECT_EQ(a.Length(), 4 + n * 10);
            for (int i = 0; i < n && 8 + (i + 1) * 10 <= kHidMsgSize; ++i)
                entries.push_back(TMemory_Get_Ctr::Read(a.Bytes.data() + 8 + i * 10));
            if (a.IsLastFrame()) break;
            if (tag != TAG_SERIAL) request = BuildNextPageRequest(SUBCMD_MEMTABLE);
        }
        if (frames) *frames = count;
        return entries;
    }

    /// Reads one entry's bytes: serial entries by repeating the request, records by
    /// next-frame requests with sub-command 4.
    QByteArray ReadEntry(const TMemory_Get_Ctr& entry, int* frames = nullptr) {
        QByteArray data;
        THidMessage request = BuildTableEntryRequest(entry);
        int count = 0;
        for (int guard = 0; guard < 1000; ++guard) {
            const THidMessage a = AskOne(request);
            ++count;
            EXPECT_TRUE(a.ChecksumValid());
            EXPECT_EQ(a.Command(), CMD_READ);
            EXPECT_EQ(a.SubCommand(), SUBCMD_TABLEDATA);
            data.append(a.ToByteArray().mid(8, a.Length() - 4));
            if (a.IsLastFrame()) break;
            if (entry.Command.Tag != TAG_SERIAL) request = BuildNextPageRequest(SUBCMD_TABLEDATA);
        }
        if (frames) *frames = count;
        return data;
    }

    /// Reads a file list (tag 4 internal, 5 external) as the link does.
    std::vector<TFileNameInfo> ReadFileList(uint8_t tag) {
        std::vector<TFileNameInfo> files;
        THidMessage request = BuildFileListRequest(tag);
        for (int guard = 0; guard < 2000; ++guard) {
            const THidMessage a = AskOne(request);
            EXPECT_TRUE(a.ChecksumValid());
            if (a.IsLastFrame()) break;
            files.push_back(TFileNameInfo::FromFrame(a));
            request = BuildNextPageRequest(SUBCMD_TABLEDATA);
        }
        return files;
    }

    /// Writes a record frame by frame as the link does; returns the acknowledgements.
    int WriteRecord(const TMemory_Get_Ctr& entry, const QByteArray& record) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(record.constData());
        int acks = CountAcks(Ask(BuildFirstWriteFrame(entry, bytes, size_t(record.size()))));
        for (int at = kFirstWriteFrameBytes; at < record.size(); at += kMsgPayloadSize) {
            const int n = std::min<int>(kMsgPayloadSize, int(record.size()) - at);
            acks +=
                CountAcks(Ask(BuildNextWriteFrame(bytes + at, size_t(n), at + n >= record.size())));
        }
        return acks;
    }

private:
    static int CountAcks(const std::vector<THidMessage>& answers) {
        int n = 0;
        for (const auto& a : answers)
            if (a.Command() == CMD_WRITE && a.SubCommand() == SUBCMD_TABLEDATA && a.ChecksumValid())
                ++n;
        return n;
    }

    devsim::TDeviceSimulator& FSim;
};

/// A program record with recognisable bytes.
inline QByteArray PatternRecord(int size, int seed) {
    QByteArray r(size, '\0');
    for (int i = 0; i < size; ++i) r[i] = char((i * 7 + seed) & 0xFF);
    return r;
}

}  // namespace velquin::test
