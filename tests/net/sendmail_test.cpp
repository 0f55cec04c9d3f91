// SendMail's pieces: recipient lists, the transparency of lines starting
// with ".", the multipart boundary and part header, and the dialogue
// against the recording peer tests/net/smtp_stub.py.
#include "net/sendmail.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "mail_peer.h"
#include "tests/values/value_test_support.h"
#include "vunstring_str.h"

namespace {

// These tests go from the text functions, checked by tables of input and expected result, to whole
// deliveries. For a delivery, MailPeer starts the stub with arguments that shape its replies,
// deliverMail talks to its port, and MessageSink collects the error text. The deliveries share the
// message built by envelope(), and a table changes one reply at a time to reach each failure.
TEST(SendMailAddresses, ItemsAreSplitTrimmedAndTakenFromTheirBrackets) {
    // An empty list has no items, but "," has two empty ones. Brackets win over the text around
    // them: "q>x<y>z" gives y, an unclosed bracket takes the rest, and in "<a> <b>" the first pair
    // counts.
    const struct {
        const char* list;
        std::vector<std::string> addresses;
    } rows[] = {
        {"", {}},
        {"a@x.org", {"a@x.org"}},
        {" a , Name < b@x.org > , c ", {"a", "b@x.org", "c"}},
        {"a,,b", {"a", "", "b"}},
        {",", {"", ""}},
        {"x <open@x.org", {"open@x.org"}},
        {"<a> <b>", {"a"}},
        {"q>x<y>z", {"y"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.list);
        std::vector<std::string> got;
        for (const VunString& a : processAddresses(VunString(row.list))) got.push_back(str(a));
        EXPECT_EQ(got, row.addresses);
    }
}

// In SMTP a line holding a single full stop ends the message, so such lines in the text must be
// changed before sending. A line starts at the beginning of the text and after "\n", with or
// without "\r"; a full stop inside a line stays single.
TEST(SendMailText, LinesStartingWithAFullStopGetOneMore) {
    const struct {
        const char* text;
        const char* sent;
    } rows[] = {
        {".", ".."},
        {"a\r\n.\r\nb\r\n", "a\r\n..\r\nb\r\n"},
        {"..x\n.y", "...x\n..y"},
        {"a.b\r\n", "a.b\r\n"},
        {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(str(dotStuffed(VunString(row.text))), row.sent);
    }
}

TEST(SendMailText, BoundariesHaveSeventySevenCharactersAndChange) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string b = str(makeMailBoundary());
        ASSERT_EQ(b.size(), 77u);
        EXPECT_EQ(b.substr(0, 9), "-----PART");
        EXPECT_EQ(b.substr(72), "-----");
        for (int group = 0; group < 9; ++group) {
            // Nine groups of a dash and six digits follow the 9 leading characters: 9 + 9 * 7 =
            // 72, where the closing five dashes start, giving 77.
            const std::string g = b.substr(size_t(9 + 7 * group), 7);
            EXPECT_EQ(g[0], '-') << b;
            EXPECT_EQ(g.find_first_not_of("0123456789", 1), std::string::npos) << b;
        }
        seen.insert(b);
    }
    EXPECT_EQ(seen.size(), 20u);
}

TEST(SendMailText, AttachmentPartHeader) {
    EXPECT_EQ(str(partAttachmentHeader(VunString("a b.txt"))),
              "Content-Type: application/octet-stream; name=\"a b.txt\"\r\n"
              "Content-Transfer-Encoding: base64\r\n"
              "Content-Disposition: attachment; filename=\"a b.txt\"\r\n\r\n");
}

MailEnvelope envelope() {
    MailEnvelope e;
    e.domain = VunString("x.org");
    e.sender = VunString("a@x.org");
    e.recipients = VunString("b@x.org");
    e.header = VunString("To: b@x.org\r\n\r\n");
    // A body of one full stop makes every successful delivery depend on the doubling: it must go
    // out as "..", ahead of the real end mark.
    e.body = VunString(".\r\n");
    return e;
}

TEST(SendMailDialogue, RepliesByteByByteAreReadWhole) {
    MessageSink sink;
    MailPeer peer("smtp_stub.py", {"--trickle"});
    EXPECT_TRUE(deliverMail(VunString("127.0.0.1"), peer.port(), 2, envelope()));
    EXPECT_EQ(peer.stop(),
              "HELO x.org\r\nMAIL FROM:<a@x.org>\r\nRCPT TO:<b@x.org>\r\nDATA\r\n"
              "To: b@x.org\r\n\r\n..\r\n.\r\nQUIT\r\n");
    EXPECT_EQ(sink.errors, "");
}

TEST(SendMailDialogue, FailuresEndTheDialogueWithOneMessage) {
    // "550 no 250" holds the success code later in its text, so a reply must be judged by its
    // start. When the peer closes after accepting MAIL, the failure shows at the next step, the
    // recipient. The two "554" rows differ only in the MIME form, which has its own message.
    const struct {
        std::vector<std::string> args;
        bool mime;
        const char* message;
    } rows[] = {
        {{"--reply", "RCPT=550 no 250\\r\\n"}, false, "No recipient available\n"},
        {{"--reply", ".=554 refused\\r\\n"}, false, "Error while communicating\n"},
        {{"--reply", ".=554 refused\\r\\n"}, true, "Error while communicating end of data\n"},
        {{"--reply", "QUIT=CLOSE"}, false, "Error while communicating after QUIT\n"},
        {{"--greeting", "220 ok\\r\\n", "--reply", "MAIL=250 ok\\r\\n<CLOSE>"},
         false,
         "No recipient available\n"},
        {{"--reply", "DATA=SILENT"}, false, "Error while communicating\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.back());
        MessageSink sink;
        MailPeer peer("smtp_stub.py", row.args);
        MailEnvelope e = envelope();
        e.mimeForm = row.mime;
        EXPECT_FALSE(deliverMail(VunString("127.0.0.1"), peer.port(), 1, e));
        // Comparing the whole text also proves that no second message followed.
        EXPECT_EQ(sink.errors, row.message);
    }
}

TEST(SendMailDialogue, NoAddressMeansNoConnection) {
    MessageSink sink;
    EXPECT_FALSE(deliverMail(VunString(""), 25, 1, envelope()));
    EXPECT_EQ(sink.errors, "Cannot connect to the server\n");
}

}  // namespace
