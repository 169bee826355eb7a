#pragma once

#include <kvembed/kvembed.h>

G_BEGIN_DECLS
// Registrar name "WebrtcPlugin"; serves the channel "corvane/webrtc".
#define KV_WEBRTC_REGISTRAR_NAME "WebrtcPlugin"
#define KV_WEBRTC_CHANNEL "corvane/webrtc"
void webrtc_plugin_register_with_registrar(KvPluginRegistrar* registrar);
G_END_DECLS

#ifdef __cplusplus
#include <memory>
#include <string>

// Methods (ids are made by the plugin and returned):
//   getUserMedia {constraints: {audio: bool, video: false | {width?, height?, facingMode?}}}
//       -> {streamId, tracks: [{id, kind, enabled}]}; a missing microphone or camera is "no_device"
//   trackSetEnabled {trackId, enabled}   a disabled audio track sends silence, a disabled video
//                                        track sends nothing and shows no preview
//   trackStop {trackId}     streamDispose {streamId}     both release the device
//   createPeerConnection {configuration: {iceServers, ...}} -> {peerId}
//   addTrack {peerId, trackId, streamIds?}
//   createOffer | createAnswer {peerId, constraints?} -> {sdp, type}
//       (offerToReceiveAudio / offerToReceiveVideo add receive-only transceivers)
//   setLocalDescription | setRemoteDescription {peerId, sdp, type}
//   addCandidate {peerId, candidate, sdpMid?, sdpMLineIndex?}
//   getStats {peerId}      close {peerId} (also stops the local tracks sent on it)
//   switchCamera, setSpeakerphoneOn: "unsupported" on this desktop
// Video frames: a local video track publishes under its track id, a remote one under the
// id in its "track" event. Events, in order:
//   {event: "iceCandidate", peerId, candidate: {candidate, sdpMid, sdpMLineIndex}}
//   {event: "track", peerId, track: {id, kind}, streams: [{id, tracks: [{id, kind}]}]}
//   {event: "connectionState", peerId, state}  new|connecting|connected|disconnected|failed|closed
//   {event: "trackEnded", trackId, message}    a device stopped delivering
//   {event: "error", peerId, code, message, trackId?, kind?}
//       code "track_not_sent": a negotiation left an added track unsent (the other side
//       takes none of its kind, or only sends); it is neither sent nor counted in getStats
//       until a later negotiation sends it. Code "failed": the connection's pipeline failed.
// Our offers number Opus 111 and VP8 96; an answer takes whatever numbers the offer gives.
namespace webrtc_plugin {
struct Settings {
  // GStreamer descriptions; empty: the desktop's first microphone / camera, default output.
  std::string audioSource;
  std::string videoSource;
  std::string audioSink;
  // Descriptions used instead where the desktop has no microphone / camera; empty: "no_device".
  std::string audioStandIn;
  std::string videoStandIn;
  unsigned captureTimeoutMs = 5000;
};
// What the app registers with: no stand-ins, or test sources in builds made with
// KV_TEST_SOURCES (make run).
Settings registeredSettings();
// Serves the channel on `messenger` until the returned handle is dropped.
std::shared_ptr<void> attach(kvembed::Messenger& messenger, kvembed::FrameRegistry* frames, Settings settings);
}  // namespace webrtc_plugin
#endif
