// SPDX-License-Identifier: MIT
// The clipboard's selection server, against a private X server: a second client asks for the
// text in each form, in pieces when it is large, and takes the clipboard away.
#include <platform/x11/Atoms.h>
#include <platform/x11/SelectionServer.h>

#include "XServer.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <xcb/xcb.h>

namespace {

// Bounds for waiting on the X server and the keeper; generous, since nothing here measures speed.
constexpr int waitMs = 20000;

xcb_atom_t atomOf(xcb_connection_t* c, const char* name) {
    return platform::x11::internAtom(c, name);
}

QByteArray nameOf(xcb_connection_t* c, xcb_atom_t atom) {
    xcb_get_atom_name_reply_t* reply =
        xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr);
    if (!reply)
        return {};
    const QByteArray name(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
    std::free(reply);
    return name;
}

xcb_window_t ownerOf(xcb_connection_t* c, const char* selection) {
    return platform::x11::selectionOwner(c, selection);
}

// The next event of a kind for a window, or nullptr after timeoutMs; others are dropped.
xcb_generic_event_t* waitEvent(xcb_connection_t* c, uint8_t type, xcb_window_t window,
                               int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const uint8_t kind = event->response_type & 0x7F;
            xcb_window_t about = XCB_WINDOW_NONE;
            if (kind == XCB_SELECTION_NOTIFY)
                about = reinterpret_cast<xcb_selection_notify_event_t*>(event)->requestor;
            else if (kind == XCB_PROPERTY_NOTIFY)
                about = reinterpret_cast<xcb_property_notify_event_t*>(event)->window;
            if (kind == type && about == window)
                return event;
            std::free(event);
        }
        if (deadline.hasExpired() || xcb_connection_has_error(c))
            return nullptr;
        pollfd wait{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&wait, 1, int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

struct Property {
    bool present = false;
    QByteArray type;
    int format = 0;
    QByteArray data;
};

Property readProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, bool remove) {
    Property result;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, remove, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x7FFFFFFF),
        nullptr);
    if (!reply)
        return result;
    result.present = reply->type != XCB_ATOM_NONE;
    result.type = result.present ? nameOf(c, reply->type) : QByteArray();
    result.format = reply->format;
    result.data = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                             xcb_get_property_value_length(reply));
    std::free(reply);
    return result;
}

// Another client of the X server: asks for the clipboard and takes it.
class Client {
public:
    explicit Client(const QByteArray& display) {
        c = xcb_connect(display.constData(), &screen);
        if (xcb_connection_has_error(c))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screen; ++i)
            xcb_screen_next(&screens);
        window = xcb_generate_id(c);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, 0, window, screens.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        property = atomOf(c, "MIRELO_TEST_ANSWER");
        xcb_flush(c);
    }
    ~Client() { xcb_disconnect(c); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool ok() const { return !xcb_connection_has_error(c); }

    struct Answer {
        bool answered = false; // a SelectionNotify came
        bool refused = true;   // it named no property
        bool incr = false;
        QByteArray type;
        int format = 0;
        QByteArray data;
    };

    // Asks for the clipboard in a target; with readPieces false an INCR answer is left unread.
    Answer request(const char* target, bool readPieces = true) {
        Answer answer;
        xcb_convert_selection(c, window, atomOf(c, "CLIPBOARD"), atomOf(c, target), property,
                              XCB_CURRENT_TIME);
        xcb_flush(c);
        xcb_generic_event_t* event = waitEvent(c, XCB_SELECTION_NOTIFY, window, waitMs);
        if (!event)
            return answer;
        answer.answered = true;
        const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
        answer.refused = notify->property == XCB_ATOM_NONE;
        std::free(event);
        if (answer.refused)
            return answer;
        Property first = readProperty(c, window, property, readPieces);
        answer.type = first.type;
        answer.format = first.format;
        answer.data = first.data;
        answer.incr = first.type == "INCR";
        if (answer.incr && readPieces)
            readIncrementally(answer);
        return answer;
    }

    // The rest of an INCR answer whose head has been read (and deleted). With takeClosingPiece
    // false, the closing empty piece is left in place.
    void readIncrementally(Answer& answer, bool takeClosingPiece = true) {
        answer.data.clear();
        answer.type.clear();
        for (;;) {
            xcb_generic_event_t* event = waitEvent(c, XCB_PROPERTY_NOTIFY, window, waitMs);
            if (!event) {
                answer.refused = true;
                return;
            }
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            const bool piece = notify->atom == property && notify->state == XCB_PROPERTY_NEW_VALUE;
            std::free(event);
            if (!piece)
                continue;
            Property next = readProperty(c, window, property, false);
            if (!next.data.isEmpty() || takeClosingPiece) {
                xcb_delete_property(c, window, property);
                xcb_flush(c);
            }
            if (next.data.isEmpty())
                return;
            answer.type = next.type;
            answer.format = next.format;
            answer.data += next.data;
        }
    }

    // Takes the clipboard, as another program's copy does.
    void takeClipboard() {
        xcb_set_selection_owner(c, window, atomOf(c, "CLIPBOARD"), XCB_CURRENT_TIME);
        xcb_flush(c);
    }

    xcb_connection_t* c = nullptr;
    int screen = 0;
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_atom_t property = XCB_ATOM_NONE;
};

// serve() on a thread and a connection of its own.
class Keeper {
public:
    Keeper(const QByteArray& display, const QByteArray& text, uint32_t formerOwner = 0,
           int stallMs = 10000)
        : text_(text.toStdString()) {
        int screen = 0;
        connection_ = xcb_connect(display.constData(), &screen);
        std::promise<bool> taken;
        takenResult_ = taken.get_future();
        end_ = std::async(std::launch::async,
                          [this, screen, formerOwner, stallMs, taken = std::move(taken)]() mutable {
                              return platform::x11::serve(
                                  connection_, screen, text_, formerOwner,
                                  [&taken](bool done) { taken.set_value(done); }, stallMs);
                          });
    }
    ~Keeper() {
        // A keeper still serving is ended by closing its connection under it.
        if (end_.valid() && end_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            ::shutdown(xcb_get_file_descriptor(connection_), SHUT_RDWR);
        if (end_.valid())
            end_.wait();
        xcb_disconnect(connection_);
    }
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;

    // Whether the keeper took the clipboard; false when it did not say so in time.
    bool taken() {
        return takenResult_.wait_for(std::chrono::milliseconds(waitMs)) ==
                   std::future_status::ready &&
               takenResult_.get();
    }
    // How serve() ended, or nothing while it still runs after timeoutMs.
    std::optional<platform::x11::ServeEnd> endWithin(int timeoutMs) {
        if (end_.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready)
            return std::nullopt;
        return end_.get();
    }
    xcb_connection_t* connection() const { return connection_; }

private:
    std::string text_;
    xcb_connection_t* connection_ = nullptr;
    std::future<bool> takenResult_;
    std::future<platform::x11::ServeEnd> end_;
};

QByteArray latin1Bytes(const QByteArray& utf8) {
    return QString::fromUtf8(utf8).toLatin1();
}

// A text of n bytes of UTF-8 with Japanese in it, different at every place.
QByteArray largeText(qsizetype n) {
    QByteArray text;
    text.reserve(n);
    for (int i = 0; text.size() < n; ++i)
        text += "<b>タグ" + QByteArray::number(i) + "</b>";
    text.truncate(n);
    // Cut on a character's start: a piece of a character is not text.
    while (!text.isEmpty() && (uchar(text.back()) & 0xC0) == 0x80)
        text.chop(1);
    if (!text.isEmpty() && uchar(text.back()) >= 0xC0)
        text.chop(1);
    while (text.size() < n)
        text += 'x';
    return text;
}

} // namespace

Q_DECLARE_METATYPE(platform::x11::ServeEnd)

class TestSelectionServer : public QObject {
    Q_OBJECT

    fixtures::XServer xserver_;
    QByteArray display_;
    size_t maxRequestBytes_ = 0;

    bool startXServer() {
        // -maxbigreqsize 1 keeps the largest request at 4 MiB, so that texts in pieces stay small.
        if (!xserver_.start({"-maxbigreqsize", "1"}, waitMs))
            return false;
        display_ = xserver_.display();
        Client probe(display_);
        if (!probe.ok())
            return false;
        maxRequestBytes_ = size_t(xcb_get_maximum_request_length(probe.c)) * 4;
        return true;
    }

private slots:
    void initTestCase() {
        if (!startXServer())
            QSKIP("no X server for the test (Xvfb is installed by tools/build)");
    }

    void cleanupTestCase() { xserver_.stop(); }

    void init() {
        // Each case starts with nobody holding the clipboard.
        Client reset(display_);
        xcb_set_selection_owner(reset.c, XCB_WINDOW_NONE, atomOf(reset.c, "CLIPBOARD"),
                                XCB_CURRENT_TIME);
        xcb_flush(reset.c);
        QCOMPARE(ownerOf(reset.c, "CLIPBOARD"), xcb_window_t(XCB_WINDOW_NONE));
    }

    void answersEachForm_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("data");

        const QByteArray tag = "<font size=4 ><b>見本だよ♪</b></font>";
        const QByteArray western = "<i>café crème</i> ±½";
        QTest::newRow("UTF8_STRING, Japanese")
            << tag << QByteArray("UTF8_STRING") << true << QByteArray("UTF8_STRING") << tag;
        QTest::newRow("text/plain;charset=utf-8")
            << tag << QByteArray("text/plain;charset=utf-8") << true
            << QByteArray("text/plain;charset=utf-8") << tag;
        QTest::newRow("TEXT in UTF-8")
            << tag << QByteArray("TEXT") << true << QByteArray("UTF8_STRING") << tag;
        QTest::newRow("STRING, Latin-1 text") << western << QByteArray("STRING") << true
                                              << QByteArray("STRING") << latin1Bytes(western);
        QTest::newRow("STRING, what Latin-1 lacks is ?")
            << QByteArray("a見é♪𠀋z") << QByteArray("STRING") << true << QByteArray("STRING")
            << QByteArray("a?\xe9??z");
        QTest::newRow("UTF8_STRING, a four-byte character")
            << QByteArray("𠀋<br>") << QByteArray("UTF8_STRING") << true
            << QByteArray("UTF8_STRING") << QByteArray("𠀋<br>");
        QTest::newRow("an image is refused")
            << tag << QByteArray("image/png") << false << QByteArray() << QByteArray();
        QTest::newRow("plain text without a character set is refused")
            << tag << QByteArray("text/plain") << false << QByteArray() << QByteArray();
    }

    void answersEachForm() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, target);
        QFETCH(bool, answered);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, data);

        Keeper keeper(display_, text);
        QVERIFY(keeper.taken());
        Client client(display_);
        const Client::Answer answer = client.request(target.constData());
        QVERIFY(answer.answered);
        QCOMPARE(!answer.refused, answered);
        if (!answered)
            return;
        QVERIFY(!answer.incr);
        QCOMPARE(answer.type, type);
        QCOMPARE(answer.format, 8);
        QCOMPARE(answer.data, data);
    }

    void listsItsTargets() {
        Keeper keeper(display_, "<p>段落</p>");
        QVERIFY(keeper.taken());
        Client client(display_);
        const Client::Answer answer = client.request("TARGETS");
        QVERIFY(answer.answered && !answer.refused);
        QCOMPARE(answer.type, QByteArray("ATOM"));
        QCOMPARE(answer.format, 32);
        QStringList names;
        const auto* atoms = reinterpret_cast<const xcb_atom_t*>(answer.data.constData());
        for (qsizetype i = 0; i < answer.data.size() / qsizetype(sizeof(xcb_atom_t)); ++i)
            names << QString::fromLatin1(nameOf(client.c, atoms[i]));
        names.sort();
        QCOMPARE(names, QStringList({"MULTIPLE", "STRING", "TARGETS", "TEXT", "TIMESTAMP",
                                     "UTF8_STRING", "text/plain;charset=utf-8"}));

        // Every target it lists, but MULTIPLE (which needs a list of its own), is answered.
        for (const QString& name : std::as_const(names)) {
            if (name == QLatin1String("MULTIPLE"))
                continue;
            const Client::Answer each = client.request(name.toLatin1().constData());
            QVERIFY2(each.answered && !each.refused, qPrintable(name));
        }
        const Client::Answer time = client.request("TIMESTAMP");
        QCOMPARE(time.type, QByteArray("INTEGER"));
        QCOMPARE(time.data.size(), qsizetype(4));
        QVERIFY(*reinterpret_cast<const uint32_t*>(time.data.constData()) != XCB_CURRENT_TIME);
    }

    // A text larger than one request of the server goes in pieces; a text that fits goes whole,
    // the largest one that fits included.
    void largeTextsGoInPieces_data() {
        QTest::addColumn<qsizetype>("shortOfLimit"); // bytes below one request's whole size
        QTest::addColumn<bool>("incr");
        QTest::newRow("the largest text one request carries") << qsizetype(28) << false;
        QTest::newRow("one byte more") << qsizetype(27) << true;
        QTest::newRow("as much as a request without the big-request head") << qsizetype(24) << true;
        QTest::newRow("several pieces") << -qsizetype(600 * 1024) << true;
    }

    void largeTextsGoInPieces() {
        QFETCH(qsizetype, shortOfLimit);
        QFETCH(bool, incr);
        const QByteArray text = largeText(qsizetype(maxRequestBytes_) - shortOfLimit);

        Keeper keeper(display_, text);
        QVERIFY(keeper.taken());
        Client client(display_);
        const Client::Answer answer = client.request("UTF8_STRING");
        QVERIFY(answer.answered && !answer.refused);
        QCOMPARE(answer.incr, incr);
        QCOMPARE(answer.type, QByteArray("UTF8_STRING"));
        QCOMPARE(answer.data.size(), text.size());
        QVERIFY(answer.data == text);
        // The keeper is still there for the next request.
        QCOMPARE(client.request("TEXT").data.size(), text.size());
        QVERIFY(!keeper.endWithin(0));
    }

    void answersMultiple() {
        const QByteArray text = "<a href=\"mailto:info@example.jp\">連絡</a>";
        Keeper keeper(display_, text);
        QVERIFY(keeper.taken());
        Client client(display_);
        xcb_connection_t* c = client.c;
        const xcb_atom_t list = atomOf(c, "MIRELO_TEST_LIST");
        const xcb_atom_t first = atomOf(c, "MIRELO_TEST_1");
        const xcb_atom_t second = atomOf(c, "MIRELO_TEST_2");
        const xcb_atom_t third = atomOf(c, "MIRELO_TEST_3");
        const xcb_atom_t pairs[] = {atomOf(c, "UTF8_STRING"), first, atomOf(c, "image/png"), second,
                                    XCB_ATOM_STRING,          third};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, client.window, list, atomOf(c, "ATOM_PAIR"),
                            32, 6, pairs);
        xcb_convert_selection(c, client.window, atomOf(c, "CLIPBOARD"), atomOf(c, "MULTIPLE"), list,
                              XCB_CURRENT_TIME);
        xcb_flush(c);
        xcb_generic_event_t* event = waitEvent(c, XCB_SELECTION_NOTIFY, client.window, waitMs);
        QVERIFY(event);
        const xcb_atom_t answered =
            reinterpret_cast<xcb_selection_notify_event_t*>(event)->property;
        std::free(event);
        QCOMPARE(answered, list);

        QCOMPARE(readProperty(c, client.window, first, false).data, text);
        QCOMPARE(readProperty(c, client.window, third, false).data, latin1Bytes(text));
        QVERIFY(!readProperty(c, client.window, second, false).present);
        // The pair that could not be converted comes back with no property.
        const Property back = readProperty(c, client.window, list, false);
        QCOMPARE(back.data.size(), qsizetype(sizeof pairs));
        const auto* written = reinterpret_cast<const xcb_atom_t*>(back.data.constData());
        QCOMPARE(written[1], first);
        QCOMPARE(written[3], xcb_atom_t(XCB_ATOM_NONE));
        QCOMPARE(written[5], third);
    }

    void endsWhenAnotherProgramCopies() {
        Keeper keeper(display_, "<center>中央揃え</center>");
        QVERIFY(keeper.taken());
        QVERIFY(!keeper.endWithin(200));
        Client other(display_);
        other.takeClipboard();
        QCOMPARE(keeper.endWithin(1000), std::optional(platform::x11::ServeEnd::Replaced));
        QCOMPARE(ownerOf(other.c, "CLIPBOARD"), other.window);
    }

    // A transfer under way when another program copies is finished before the keeper ends, up to
    // the requestor taking the closing empty piece: a clipboard manager drops what it received
    // when the window it receives from goes away before that.
    void finishesATransferUnderWay() {
        const QByteArray text = largeText(qsizetype(maxRequestBytes_) + 100000);
        Keeper keeper(display_, text);
        QVERIFY(keeper.taken());
        Client client(display_);
        Client::Answer answer = client.request("UTF8_STRING", false);
        QVERIFY(answer.incr);

        Client other(display_);
        other.takeClipboard();
        QVERIFY(!keeper.endWithin(300));
        // Deleting the head asks for the first piece.
        readProperty(client.c, client.window, client.property, true);
        client.readIncrementally(answer, false);
        QVERIFY(answer.data == text);
        QVERIFY(!keeper.endWithin(300));
        xcb_delete_property(client.c, client.window, client.property);
        xcb_flush(client.c);
        QCOMPARE(keeper.endWithin(2000), std::optional(platform::x11::ServeEnd::Replaced));
    }

    // A requestor that goes away in the middle of a transfer, or stops reading, holds nothing
    // up: the keeper still ends as soon as another program copies.
    void dropsAbandonedTransfers_data() {
        QTest::addColumn<bool>("vanish");
        QTest::addColumn<int>("stallMs");
        QTest::newRow("the requestor's window goes away") << true << 60000;
        QTest::newRow("the requestor stops reading") << false << 300;
    }

    void dropsAbandonedTransfers() {
        QFETCH(bool, vanish);
        QFETCH(int, stallMs);
        const QByteArray text = largeText(qsizetype(maxRequestBytes_) + 100000);
        Keeper keeper(display_, text, 0, stallMs);
        QVERIFY(keeper.taken());
        auto client = std::make_unique<Client>(display_);
        const Client::Answer answer = client->request("UTF8_STRING", false);
        QVERIFY(answer.incr);
        // One piece read, then nothing more.
        readProperty(client->c, client->window, client->property, true);
        if (vanish)
            client.reset();

        Client other(display_);
        other.takeClipboard();
        QCOMPARE(keeper.endWithin(3000), std::optional(platform::x11::ServeEnd::Replaced));
    }

    void endsWhenTheServerConnectionBreaks() {
        Keeper keeper(display_, "<marquee>流れる文字</marquee>");
        QVERIFY(keeper.taken());
        Client other(display_);
        const xcb_window_t owner = ownerOf(other.c, "CLIPBOARD");
        QVERIFY(owner != XCB_WINDOW_NONE);
        // The server drops the keeper's connection, as when the X server goes away.
        xcb_kill_client(other.c, owner);
        xcb_flush(other.c);
        QCOMPARE(keeper.endWithin(2000), std::optional(platform::x11::ServeEnd::Disconnected));
    }

    // The clipboard is taken only when nobody holds it, or still the window of the program that
    // has just ended (whose connection the server may not have closed yet).
    void takesOnlyAFreeClipboard_data() {
        QTest::addColumn<bool>("heldByFormerOwner");
        QTest::newRow("another program's text stays") << false;
        QTest::newRow("the ended program's window is replaced") << true;
    }

    void takesOnlyAFreeClipboard() {
        QFETCH(bool, heldByFormerOwner);
        Client other(display_);
        other.takeClipboard();
        QCOMPARE(ownerOf(other.c, "CLIPBOARD"), other.window);

        Keeper keeper(display_, "<nobr>改行しない</nobr>", heldByFormerOwner ? other.window : 0);
        QCOMPARE(keeper.taken(), heldByFormerOwner);
        if (heldByFormerOwner) {
            QVERIFY(ownerOf(other.c, "CLIPBOARD") != other.window);
            Client reader(display_);
            QCOMPARE(reader.request("UTF8_STRING").data, QByteArray("<nobr>改行しない</nobr>"));
        } else {
            QCOMPARE(keeper.endWithin(1000), std::optional(platform::x11::ServeEnd::Refused));
            QCOMPARE(ownerOf(other.c, "CLIPBOARD"), other.window);
        }
    }

    // Where the clipboard cannot be taken, the reason is known by the time the outcome is told;
    // there is none to tell when another program holds it.
    void saysWhyItCannotTake_data() {
        QTest::addColumn<bool>("ownServer");
        QTest::addColumn<int>("screen");
        QTest::addColumn<bool>("held");
        QTest::addColumn<QByteArray>("why");
        QTest::addColumn<platform::x11::ServeEnd>("end");
        QTest::newRow("no X server")
            << false << 0 << false << QByteArray("no connection to the X server (xcb error 1)")
            << platform::x11::ServeEnd::Disconnected;
        QTest::newRow("no such screen")
            << true << 5 << false << QByteArray("the X server has no screen 5")
            << platform::x11::ServeEnd::Refused;
        QTest::newRow("another program's text")
            << true << 0 << true << QByteArray() << platform::x11::ServeEnd::Refused;
    }

    void saysWhyItCannotTake() {
        QFETCH(bool, ownServer);
        QFETCH(int, screen);
        QFETCH(bool, held);
        QFETCH(QByteArray, why);
        QFETCH(platform::x11::ServeEnd, end);
        Client other(display_);
        if (held)
            other.takeClipboard();
        // A display that no server serves: its connection is broken from the start.
        xcb_connection_t* c = xcb_connect(ownServer ? display_.constData() : ":65000", nullptr);
        std::string reason;
        std::optional<std::string> toldWith;
        const platform::x11::ServeEnd ended = platform::x11::serve(
            c, screen, "<br>", 0, [&](bool taken) { toldWith = taken ? "taken" : reason; }, 10000,
            &reason);
        xcb_disconnect(c);
        QCOMPARE(ended, end);
        QVERIFY(toldWith);
        QCOMPARE(QByteArray::fromStdString(*toldWith), why);
    }

    // A clipboard manager that is there when the keeper takes the clipboard gets the text, in
    // pieces where it is large, and then holds it in the keeper's place.
    void handsTheTextToAClipboardManager() {
        const QString manager = QStandardPaths::findExecutable(QStringLiteral("csd-clipboard"));
        if (manager.isEmpty())
            QSKIP("no clipboard manager (csd-clipboard is installed by tools/build)");
        QProcess managerProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_));
        environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
        managerProcess.setProcessEnvironment(environment);
        managerProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        managerProcess.start(manager, {});
        QVERIFY(managerProcess.waitForStarted(waitMs));
        Client client(display_);
        QTRY_VERIFY_WITH_TIMEOUT(ownerOf(client.c, "CLIPBOARD_MANAGER") != XCB_WINDOW_NONE, waitMs);

        const QByteArray text = largeText(qsizetype(maxRequestBytes_) + 300000);
        {
            Keeper keeper(display_, text);
            QVERIFY(keeper.taken());
            QCOMPARE(keeper.endWithin(waitMs), std::optional(platform::x11::ServeEnd::Replaced));
        }
        QCOMPARE(ownerOf(client.c, "CLIPBOARD"), ownerOf(client.c, "CLIPBOARD_MANAGER"));
        const Client::Answer answer = client.request("UTF8_STRING");
        QVERIFY(answer.answered && !answer.refused);
        QCOMPARE(answer.data.size(), text.size());
        QVERIFY(answer.data == text);

        managerProcess.terminate();
        managerProcess.waitForFinished(waitMs);
    }
};

QTEST_GUILESS_MAIN(TestSelectionServer)
#include "test_SelectionServer.moc"
