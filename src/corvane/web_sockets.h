#pragma once

// WebSockets: the transport of one connection to the runtime.
//
// A libwebsockets client context with one client connection, and two text
// queues between the threads that service it and the rest of the adapter.
// Write queues a text on the caller's thread, and the thread that services
// next sends it as one text frame; every received message, its fragments
// joined, is queued for Read or the connection's receive step (Take). The
// transport knows nothing of JSON, but for its trace of received texts,
// which shows the authorisation token as "***" (see Redaction).
//
// Servicing. libwebsockets runs its callbacks on the thread that services
// the context, and one thread at a time does: the thread that holds the
// service slot, handed over under Lock. A reader in Read or Wait that finds
// nothing queued takes the slot when it is free and services on its own
// thread until a text is queued, its time passes or the transport ends, so
// that a text is read on the thread that takes it; a writer that finds the
// slot free writes its text there and then, in rounds that do not block.
// The service thread holds the slot while no caller does: it asks nothing
// of the slot while a caller holds it, and takes it back once a caller left
// it free for LEASE, or at once when a text waits to be written, a close is
// due or a reader asks it to hand the slot over. While callers take and
// free the slot in turn, nobody wakes it for each: it looks at the slot
// once per LEASE. So a connection nobody waits on still reads, writes,
// answers pings and sees its end, and neither the caller's thread nor the
// service thread spins.
//
// The connection's listen thread (a Wait given `proceed`) watches instead:
// it services in rounds that do not block, then sleeps on the socket with
// the slot free, so that a writer on another thread writes its text itself
// and nobody is woken for it. A writer that does not wait leaves its text
// to the listen thread while that is awake, which writes it in its next
// round, and the writers of a burst after the first wake the watcher once
// for theirs: writers and the listen thread do not take the slot from each
// other. The service thread counts a watcher as the slot's holder.
// Whatever makes the watcher's wait end (a text another thread received,
// the end, Interrupt, Disconnect) wakes it; whatever needs a service call
// that no traffic announces (a text left to write, a close, bytes
// libwebsockets holds back, a reply libwebsockets owes the peer: the pong
// to its ping, the answer to its close) goes to the service thread at once,
// and the watcher services as a reader does until its wait ends. So it
// does while a message is under way: its pieces follow each other closely.
// libwebsockets tells no more of its own replies than that it changed what
// it waits for on the socket: the slot's holder takes every change it did
// not ask for itself, outside a writable callback, for such a reply
// (Stirred), so that nothing libwebsockets wants to write waits for a
// watcher's WATCH_LIMIT.
//
// Every servicing thread sleeps in libwebsockets (or, watching, on the
// socket) until there is traffic; Write wakes the slot's holder, and a
// writable callback is asked for only while texts wait, one frame per
// callback. An idle connection costs no processor time but a watcher's
// round once per WATCH_LIMIT.
//
// Closing: Close writes what is queued, then makes the WebSocket close
// handshake, so that the peer has read every text before the socket goes
// (a socket closed while answers wait unread in it is reset, and the peer
// may lose what it had not read yet); Disconnect alone drops both.
//
// State: 0 before the first connection attempt and while an attempt is
// being made, then STATE_CREATED once libwebsockets has made the
// connection. The first of STATE_ERROR (the connection could not be made or
// failed, or a message over MESSAGE_LIMIT came), STATE_CLOSED and
// STATE_DESTROYED that follows ends it and stays until the next Connect: a
// later notification (the destruction that always follows a close or a
// failure) does not overwrite it. Ended means one of the three.
//
// Queues. Both are bounded, and neither ever drops a text it took. The
// write queue holds at most WriteLimit texts: a writer takes room for its
// text first (Room), and one that finds the queue full waits for room,
// ROOM_LIMIT at the most, servicing the connection itself when nobody else
// does (so a writer on the listen thread or inside a callback writes while
// it waits, and never waits for itself); without room by then, or once the
// transport has ended, its text is refused with an error line (at once
// when the queue is full and nothing connected can empty it). The read
// queue holds at most ReadLimit texts: once it is full, the socket is no
// longer read (libwebsockets' receive flow control) until texts are taken
// from it, so a peer that sends faster than the texts are taken is held
// back by the socket. Both queues outlive the network connection: texts
// received before a close stay until they are taken, and texts written
// without a connection wait for the next one.
//
// Waiting. Connect, Read, Wait and Write test their condition under Lock
// and sleep on it (a Monitor), or, holding the slot, in libwebsockets,
// which the texts they wait for and a cancel (Interrupt, Disconnect, a
// Write) wake, or, watching, on the socket and a SocketWatch, which keeps
// a wake-up given before the sleep; either way a change made between the
// test and the sleep is never missed: a text that arrived before a Read is
// taken at once, and the end of the transport releases every waiter. A
// thread that changes what waiters test wakes them only when one sleeps.
//
// Thread safety: Connect, Disconnect and the destructor are called by the
// owner, one at a time; Write, Read, Take and Wait by any thread at any
// time, also during those.

#include "corvane/redaction.h"

#include "sorrel/network/socket_watch.h"

#include "sorrel/platform/callback_thread.h"
#include "sorrel/platform/monitor.h"
#include "sorrel/structure/list.h"
#include "sorrel/system/string.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

struct lws;
struct lws_context;

namespace Corvane::Desktop {

class WebSockets {
public:
  enum : int32_t {
    STATE_CREATED = 1,
    STATE_DESTROYED = 2,
    STATE_CLOSED = 3,
    STATE_ERROR = 4,
  };

  // The texts a queue holds at the most (see the top).
  static constexpr int32_t ReadLimit = 1000;
  static constexpr int32_t WriteLimit = 1000;
  // How long a writer that finds the write queue full waits for room
  // before its text is refused, in milliseconds.
  static constexpr int32_t ROOM_LIMIT = 5000;
  // The largest message taken in, in bytes; a larger one is discarded with
  // an error line and ends the connection in STATE_ERROR.
  static constexpr int32_t MESSAGE_LIMIT = 16 * 1024 * 1024;
  // How long Connect waits for the WebSocket handshake, in milliseconds.
  static constexpr int32_t CONNECT_LIMIT = 5000;
  // How long, at the least, the service slot stays free after a caller left
  // it before the service thread takes it back, in milliseconds; it does
  // within twice that (see the top).
  static constexpr int32_t LEASE = 10;
  // How long a watcher sleeps on the socket at the most before a service
  // round, which runs libwebsockets' timers, in milliseconds.
  static constexpr int32_t WATCH_LIMIT = 1000;

  // Not connected, queues empty.
  WebSockets();
  // Disconnect; the queues go with their texts.
  ~WebSockets();
  WebSockets(const WebSockets&) = delete;
  WebSockets& operator=(const WebSockets&) = delete;

  // Connects to ws://host:port/ (TLS as the flag asks) with origin "origin"
  // and sub-protocol "default", and waits at most CONNECT_LIMIT for the
  // handshake. A connection made before is disconnected first. True when
  // the handshake succeeded and the service thread runs; false, with an
  // error line and nothing left running, when the context or the
  // connection could not be made or the handshake failed or timed out.
  bool Connect(const char* host, int32_t port, int32_t tls);
  // Ends the service thread and then destroys the context, which closes
  // the connection; the transport ends (STATE_DESTROYED unless it had ended
  // already). True, also when there was nothing to disconnect.
  bool Disconnect();

  // Room for one text in the write queue, held from a successful Reserve
  // until Queue fills it or the Room goes, so that a caller can make sure
  // of the room before it commits to the text (the connection numbers a
  // request only once it has room).
  class Room {
  public:
    explicit Room(WebSockets& transport) : Transport(transport) {}
    // Gives back room that was held and not filled.
    ~Room();
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    // Takes room for one text, waiting for it as the top says: false, with
    // an error line, when the text is refused.
    bool Reserve();
    // Queues a copy of the text (the frame that is written, made outside
    // the queue's lock) in the room held, taking room first when none is,
    // and writes it when the service slot is free (see the top); answers
    // its ticket for AwaitWritten, or 0 when the text was refused. A text
    // queued while the slot is free goes out in the AwaitWritten that
    // follows, or once the service thread takes the slot back.
    uint64_t Queue(const Sorrel::System::String& text);

  private:
    WebSockets& Transport;
    bool Held = false;
  };

  // Takes room as Room::Reserve does, queues a copy of the text and, with a
  // time-out other than 0, waits until it was written (or dropped by
  // Discard), the time passed (-1: no limit) or the transport ended.
  // Without a connection it only queues. True when the text was queued,
  // false when it was refused.
  bool Write(const Sorrel::System::String& text, int32_t milliseconds);
  // Writes and waits as Write does for the text of the ticket.
  void AwaitWritten(uint64_t ticket, int32_t milliseconds);
  // Ends the connection in order: the texts queued for writing are written,
  // then the WebSocket close handshake is made (a close frame, answered by
  // the peer's), so that the peer has read every text before the socket
  // closes; the transport then ends in STATE_CLOSED. Waits for that at most
  // the time (-1: no limit); at once when the transport has ended or has no
  // connection. Disconnect follows, which destroys what is left.
  void Close(int32_t milliseconds);
  // Empties the write queue, releasing the writers that wait for its texts;
  // answers how many texts it dropped.
  int32_t Discard();
  // Takes the oldest received text, waiting for one up to the time-out
  // (-1: no limit) while the transport has not ended. False, with the text
  // emptied, when there was none. A full queue read from is read on again.
  bool Read(Sorrel::System::String& text, int32_t milliseconds);

  // Moves every received text, oldest first, to the end of `texts`, without
  // waiting; answers State as it was then, so a State that has ended was
  // reached after the last text moved. A full queue is read on again.
  int32_t Take(Sorrel::Structure::List<Sorrel::System::String>& texts);
  // Waits until a text is queued or the transport has ended (true), or until
  // the time passes (-1: no limit) or `proceed`, when given, reads false
  // (false), servicing the connection meanwhile when it can (see the top).
  // True may also come for texts another reader took meanwhile: the caller
  // takes, and waits again when there was nothing.
  bool Wait(int32_t milliseconds, const std::atomic<bool>* proceed = nullptr);
  // Wakes every thread in Wait, also one that services, so that it looks at
  // its `proceed` flag again; the caller has changed that flag before.
  void Interrupt();

  int32_t State() const { return StateCode.load(); }
  static bool IsEnded(int32_t state) { return state >= STATE_DESTROYED; }
  // True from a successful Connect until Disconnect.
  bool IsConnected() const { return Connected.load(); }
  // True from a successful Connect until the next Connect: an ended State
  // is then that connection's end. False before and after a Connect that
  // failed, whose ended State tells of no connection.
  bool IsOpened() const { return Opened.load(); }
  int32_t ReadCount();
  int32_t WriteCount();

  // libwebsockets writes notices for every connection unless told
  // otherwise: switches them off, process-wide, on the first call. Every
  // transport calls it when it is made; other adapter code calls it before
  // it makes a libwebsockets context of its own.
  static void QuietLibraryLog();

  // The callback of the protocol "default": every libwebsockets event of the
  // connection, on the thread that holds the service slot (or on the thread
  // that connects or disconnects, while nobody services). 0, or -1 to close.
  static int Protocol(lws* client, int reason, void* in, size_t length);
  // The service thread's body: serves the context while no caller holds
  // the slot, until Disconnect.
  static void Service(Sorrel::System::CallbackThread* thread);

private:
  // Who holds the service slot.
  enum class Holder : int32_t { NOBODY, SERVICE_THREAD, CALLER };

  // Ends the transport in the state unless it has ended already, releasing
  // every waiter.
  void End(int32_t state);
  // One service round of the slot's holder, without Lock: lws_service with
  // the time-out, answering its result; sets `backlog` to what Backlog is
  // to become.
  int Round(lws_context* context, int timeout, bool& backlog);
  // The slot's holder makes a request of its own to libwebsockets that may
  // change what it waits for on the socket (a writable callback, the read
  // flow): not one of libwebsockets' own changes (Stirred).
  template <typename Call> void Request(Call call);
  // Under Lock: moves the Incoming texts to ReadQueue and wakes the
  // sleeping readers.
  void Deliver();
  // Under Lock: wakes every reader, also a watcher, to look at what it
  // waits for.
  void Rouse();
  // Under Lock: counts a text that left the write queue and releases the
  // writers it finishes, and those that wait for room.
  void Finish();
  // Whether the write queue has room for one more text beside the texts it
  // holds and the room held for others.
  bool HasRoom() const { return Occupied.load() < WriteLimit; }
  // Takes room for one text when there is some, without Lock.
  bool Claim();
  // Room::Reserve: takes room for one text (see the top), or refuses it
  // with an error line.
  bool Reserve();
  // Gives back room that no text filled.
  void Unreserve();
  // Queues a copy of the text in room taken before; its ticket.
  uint64_t Fill(const Sorrel::System::String& text);
  // Under Lock, after texts left a paused read queue: once it has room, the
  // slot's holder is asked to read the socket again (Resume).
  void Unpause();
  // The slot's holder at the start of its turn and when woken: asks for a
  // writable callback when a text waits to be written (or the close
  // handshake is due), and reads the socket again when asked to, for the
  // client connection (which may be null).
  void Attend(lws* client);
  // The slot's holder, after a message was received: stops reading the
  // socket once the read queue and the texts received in this turn fill
  // ReadLimit.
  void Throttle(lws* client);
  // The receive and writable callbacks.
  int Receive(lws* client, const void* bytes, size_t length);
  int Send(lws* client);

  // Under Lock, all of them. Whether a caller may take the free slot: the
  // context is there and servicing has not failed.
  bool Serviceable() const;
  // Whether a servicing thread has something to write, or to read again.
  bool Pending() const;
  // Whether something needs a service call that the watchers' socket does
  // not announce: what Pending says, or a Backlog while anybody watches.
  bool Unwatched() const;
  // The slot holder's end of its turn, after a service round that answered
  // `result`: its received texts are queued and the slot is free; a failed
  // round ends the transport in STATE_ERROR. A caller's turn then hands
  // the slot on (HandOver); the service thread comes back to it by itself.
  void Release(int result, bool caller);
  // The slot is free: a reader that asks for it takes it; else, with a text
  // to write or a close due, the service thread takes it at once, and a
  // service thread that waits for the slot starts its lease.
  void HandOver();
  // Wakes the service thread where it sleeps (Doze); urgent, it takes the
  // free slot without a lease.
  void Ring(bool urgent);
  // The service thread, without Lock: sleeps until rung or the time passes
  // (-1: no limit).
  void Doze(int32_t milliseconds);
  // A caller waits until `ready` (tested under Lock) is true or the time
  // passes, servicing while it holds the slot, else asking the service
  // thread for it; answers the last `ready`. `watching`: as a watcher.
  template <typename Ready> bool Serve(int32_t milliseconds, bool watching, Ready ready);
  // Under Lock, with the slot free or the caller's: whether a watcher may
  // sleep on the socket, nothing needing a service call that no traffic
  // announces and no message under way.
  bool Watchable() const;
  // The watcher's turn, entered holding the slot and without Lock: a round
  // that does not block, then, when Watchable, a Watch. Returns under Lock;
  // false when the watcher is to service as a reader does.
  template <typename Ready> bool WatchTurn(lws_context* context, int32_t left, Ready ready);
  // Under Lock: counts the calling thread among the Watchers, asleep and
  // not yet written to.
  void Enlist();
  // Under Lock, counted among the Watchers: sleeps on the socket with Lock
  // left, for the time left at the most (-1: no limit) and WATCH_LIMIT.
  template <typename Ready> void Watch(int32_t left, Ready ready);
  // The slot's holder writes in rounds that do not block, while the text of
  // the ticket is not written, each round writes one and no reader asks for
  // the slot; answers the last round's result.
  int Drain(lws_context* context, uint64_t ticket);
  // A writer that found the slot free takes it, drains up to its ticket and
  // hands the slot on.
  void Flush(uint64_t ticket);

  std::atomic<int32_t> StateCode{0};
  std::atomic<bool> Opened{false};
  // The slot holder's (and the owner's while nobody services): the client
  // connection, cleared by libwebsockets when it goes.
  lws* Client = nullptr;
  // Under Lock; the owner destroys it only after taking it out and waiting
  // for the slot to be free.
  lws_context* Context = nullptr;
  Sorrel::System::CallbackThread ServiceThread;
  std::atomic<bool> Connected{false};
  // Guards the queues, Context, the counts, the slot and the flags below,
  // and is what every wait of a caller sleeps on.
  Sorrel::System::Monitor Lock;
  Sorrel::Structure::List<Sorrel::System::String> ReadQueue;
  // The frames to write: each text behind the room libwebsockets wants.
  Sorrel::Structure::List<Sorrel::System::String> WriteQueue;
  // The slot holder's (and the owner's while nobody services), and also
  // Lock's while the holder holds that: the texts received in this turn, on
  // their way to ReadQueue.
  Sorrel::Structure::List<Sorrel::System::String> Incoming;
  // Texts ever appended to WriteQueue, and texts that ever left it (written
  // or dropped); the n-th appended is done once Finished reaches n.
  uint64_t Queued = 0;
  uint64_t Finished = 0;
  // The threads in AwaitWritten.
  int32_t Writers = 0;
  // The texts in WriteQueue and the room held by writers that have not
  // queued theirs yet: taken without Lock (Claim), so that a writer that
  // finds room pays no more for it than a counter; given back under Lock
  // as a text leaves the queue. Never over WriteLimit.
  std::atomic<int32_t> Occupied{0};
  // Under Lock: the threads waiting for room.
  int32_t Crowded = 0;
  // Set by the slot's holder once it stopped reading the socket because the
  // read queue was full, until it reads again; Resume asks it to, once the
  // queue has room. Both go with the connection.
  bool Paused = false;
  bool Resume = false;
  // ReadQueue.Count as of the last change, for the holder to see without
  // Lock whether a turn's texts may fill the queue.
  std::atomic<int32_t> Unread{0};
  // Set by Close: once the write queue is empty, the slot holder starts the
  // close handshake, and then sets CloseSent.
  bool Closing = false;
  bool CloseSent = false;
  bool Established = false;
  // Set while the slot holder will come back to WriteQueue without another
  // wake-up: a wake-up a Write asked for is on its way, or a writable
  // callback was asked for. Cleared by the holder when it leaves the queue
  // empty.
  bool Watching = false;
  // The service slot, and the readers waiting for the service thread to
  // hand it over.
  Holder Slot = Holder::NOBODY;
  int32_t Askers = 0;
  // Set while the service thread sleeps until the slot is free; then the
  // caller that frees it rings.
  bool Parked = false;
  // Set when the service thread is to take the free slot without a lease.
  bool Urgent = false;
  // Set when a service round failed: nobody services again until Connect.
  bool Broken = false;
  // Set by the slot's holder after each service round while libwebsockets
  // holds bytes that only another service call moves, and no readable
  // socket announces: the rest of a partial write, bytes read and not yet
  // handed over, or a reply it owes the peer (Stirred).
  bool Backlog = false;
  // The slot holder's: set during a round when libwebsockets changed what it
  // waits for on the client's socket other than at a Request or just before
  // a writable callback, mostly to write a reply it owes the peer (a pong,
  // the answer to a close). The holder cannot tell which change it was, and
  // takes each for such a reply: at worst one more round. Cleared as each
  // round starts.
  bool Stirred = false;
  // The slot holder's: set while it makes a Request.
  bool Requesting = false;
  // The threads that watch the socket, and what wakes them.
  int32_t Watchers = 0;
  // The client connection's socket while it is established: what they
  // watch.
  int Handle = -1;
  // Set while the listen thread is awake and will service again (in a
  // wait, not watching, or delivering what its last wait took): a writer
  // that does not wait leaves its text to it.
  bool Engaged = false;
  // Set once a writer has written its text itself during the current watch.
  bool Written = false;
  Sorrel::Network::SocketWatch Lookout;
  // When a caller last freed the slot (Timer::Nanoseconds): the lease runs
  // from there.
  int64_t Freed = 0;
  // What the service thread sleeps on, apart from Lock, so that a caller's
  // wake-ups of other callers do not wake it; Rung is under it.
  Sorrel::System::Monitor Bell;
  bool Rung = false;
  // The slot holder's: the message being received, and its trace (Shown
  // holds a piece of it only when a token is hidden).
  Sorrel::System::String Fragments;
  Redaction Traced;
  Sorrel::System::String Shown;
};

} // namespace Corvane::Desktop
