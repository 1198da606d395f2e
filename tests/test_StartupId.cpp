// SPDX-License-Identifier: MIT
// Handing a startup id to the window manager, against a private X server: a second client
// watches the root window as a window manager does.
#include <platform/x11/Atoms.h>
#include <platform/x11/StartupId.h>

#include "XServer.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QtTest>
#include <cstdlib>
#include <poll.h>
#include <xcb/xcb.h>

namespace {

// Starts an X server of the test's own and checks how a startup id is read and passed on. The
// table tests feed ids to startupTime and compare the time found. The main test opens two
// connections to one server: one creates a window and calls passStartupId, the other selects
// events on the root window and reads back the property and the client messages. The watcher has
// to be listening before the id is passed, since the server does not keep events for a client that
// asks later. The last test checks the reasons given on failure.
constexpr int waitMs = 20000;

// Takes the first screen's root. The setup data belongs to the connection, so nothing is freed
// here.
xcb_window_t rootOf(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The client messages sent to the root window until none comes for quietMs.
QList<xcb_client_message_event_t> messagesTo(xcb_connection_t* c, int quietMs) {
    QList<xcb_client_message_event_t> messages;
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            // The top bit of response_type marks events sent by another client, as these are, so
            // it is masked off before the comparison.
            if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE)
                messages << *reinterpret_cast<xcb_client_message_event_t*>(event);
            std::free(event);
        }
        // Waiting on the descriptor makes sense only once the queue is drained, because xcb may
        // already have read events into its own memory. Each arrival starts the quiet time anew.
        pollfd wait{xcb_get_file_descriptor(c), POLLIN, 0};
        if (poll(&wait, 1, quietMs) <= 0)
            return messages;
    }
}

// Gives the type as the atom's decimal number, ready to compare as text. Without a reply the
// result is empty and *type is left as it was.
QByteArray propertyOf(xcb_connection_t* c, xcb_window_t window, const char* name,
                      QByteArray* type) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, window, platform::x11::internAtom(c, name),
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                               nullptr);
    if (!reply)
        return {};
    // Copies the bytes, as the reply that holds them is freed below.
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    *type = QByteArray::number(reply->type);
    std::free(reply);
    return value;
}

} // namespace

class TestStartupId : public QObject {
    Q_OBJECT

    fixtures::XServer xserver_;

private slots:
    void initTestCase() {
        // A skip in initTestCase skips the whole set of tests, so the others can rely on a running
        // server.
        if (!xserver_.start({}, waitMs))
            QSKIP("no X server for the test (Xvfb is installed by tools/build)");
    }

    void cleanupTestCase() { xserver_.stop(); }

    void readsTheTime_data() {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<uint>("time");
        QTest::newRow("a launcher's id") << QByteArray("launcher-42_TIME123456") << 123456u;
        QTest::newRow("the last _TIME counts") << QByteArray("a_TIME5_TIME7") << 7u;
        QTest::newRow("the largest time") << QByteArray("a_TIME4294967295") << 4294967295u;
        QTest::newRow("beyond 32 bits") << QByteArray("a_TIME4294967296") << 0u;
        // An odd number, so cutting it down to 32 bits could not give 0 by chance.
        QTest::newRow("far beyond") << QByteArray("a_TIME99999999999999999999999") << 0u;
        QTest::newRow("no time") << QByteArray("xdg-token-1234") << 0u;
        QTest::newRow("nothing after _TIME") << QByteArray("a_TIME") << 0u;
        QTest::newRow("not a number") << QByteArray("a_TIME12x") << 0u;
        QTest::newRow("a sign") << QByteArray("a_TIME-5") << 0u;
    }

    void readsTheTime() {
        QFETCH(QByteArray, id);
        QFETCH(uint, time);
        QCOMPARE(platform::x11::startupTime(id.toStdString()), uint32_t(time));
    }

    // The id goes on the window, the activation asks with the id's time (when it has one), and
    // the launch feedback is ended in pieces of 20 bytes.
    void handsTheIdToTheWindowManager_data() {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<uint>("time");
        // 17 characters and the 12 of "remove: ID=" with its closing zero make 29 bytes, which go
        // out as two messages of 20.
        QTest::newRow("with a time") << QByteArray("kde-1234_TIME5678") << 5678u;
        // A time of 0 stands for an id without one; no activation is expected then.
        QTest::newRow("without a time") << QByteArray("xdg-abc") << 0u;
        QTest::newRow("a long id")
            << QByteArray("launcher/mirelo/4711-0-host.example_TIME4294967295") << 4294967295u;
    }

    void handsTheIdToTheWindowManager() {
        QFETCH(QByteArray, id);
        QFETCH(uint, time);
        xcb_connection_t* program = xcb_connect(xserver_.display().constData(), nullptr);
        xcb_connection_t* manager = xcb_connect(xserver_.display().constData(), nullptr);
        QVERIFY(!xcb_connection_has_error(program) && !xcb_connection_has_error(manager));
        // Messages sent to the root reach clients that selected a matching event mask there;
        // without this the manager would see none.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(manager, rootOf(manager), XCB_CW_EVENT_MASK, &mask);
        // The reply proves that the server has handled the mask. Otherwise the program's messages
        // could overtake it and be lost.
        free(xcb_get_input_focus_reply(manager, xcb_get_input_focus(manager), nullptr));
        const xcb_window_t window = xcb_generate_id(program);
        xcb_create_window(program, 0, window, rootOf(program), 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);

        std::string why;
        QVERIFY2(platform::x11::passStartupId(program, window, id.toStdString(), &why),
                 why.c_str());

        QByteArray type;
        QCOMPARE(propertyOf(manager, window, "_NET_STARTUP_ID", &type), id);
        QCOMPARE(type, QByteArray::number(platform::x11::internAtom(manager, "UTF8_STRING")));

        const xcb_atom_t active = platform::x11::internAtom(manager, "_NET_ACTIVE_WINDOW");
        const xcb_atom_t begin = platform::x11::internAtom(manager, "_NET_STARTUP_INFO_BEGIN");
        const xcb_atom_t more = platform::x11::internAtom(manager, "_NET_STARTUP_INFO");
        int activations = 0;
        QByteArray info;
        for (const xcb_client_message_event_t& message : messagesTo(manager, 500)) {
            // The messages are delivered through the root but name the window they are about.
            QCOMPARE(message.window, window);
            if (message.type == active) {
                ++activations;
                QCOMPARE(message.format, uint8_t(32));
                // The fields are the source (1 for an application), the time, and the sender's own
                // active window, here none.
                QCOMPARE(message.data.data32[0], 1u);
                QCOMPARE(message.data.data32[1], uint32_t(time));
                QCOMPARE(message.data.data32[2], uint32_t(XCB_WINDOW_NONE));
            } else {
                // The first piece has its own type; info is empty just until that piece has been
                // added.
                QCOMPARE(message.type, info.isEmpty() ? begin : more);
                QCOMPARE(message.format, uint8_t(8));
                // Takes the full 20 bytes, padding included, so the total size can be checked
                // below.
                info += QByteArray(reinterpret_cast<const char*>(message.data.data8), 20);
            }
        }
        QCOMPARE(activations, time ? 1 : 0);
        QCOMPARE(info.left(info.indexOf('\0')), "remove: ID=" + id);
        // Rounds up to whole messages: the 50 characters of the long id plus 12 are 62 bytes, and
        // (62 + 19) / 20 * 20 gives 80.
        QCOMPARE(info.size(), (id.size() + 12 + 19) / 20 * 20);

        xcb_disconnect(manager);
        xcb_disconnect(program);
    }

    void saysWhyItCannot_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("no X server") << false << QByteArray("no connection to the X server");
        QTest::newRow("no such window") << true << QByteArray("no root window found");
    }

    void saysWhyItCannot() {
        QFETCH(bool, connected);
        QFETCH(QByteArray, reason);
        // A display that no server serves: its connection is broken from the start.
        xcb_connection_t* c =
            xcb_connect(connected ? xserver_.display().constData() : ":65000", nullptr);
        std::string why;
        // With a working connection the window id is what fails, as it names no window; the other
        // row fails on the connection itself.
        QVERIFY(!platform::x11::passStartupId(c, 0x7FFFFF, "a_TIME1", &why));
        QVERIFY2(QByteArray::fromStdString(why).startsWith(reason), why.c_str());
        // xcb_connect returns an object even when it fails, and that has to be released too.
        xcb_disconnect(c);
    }
};

QTEST_GUILESS_MAIN(TestStartupId)
#include "test_StartupId.moc"
