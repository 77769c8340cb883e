// Collects an answer that the shell stored in its channel data: calls the channel-fetch command
// with the channel id in its header and hands what arrives to the waiting callback; a failure
// goes to the console. Called by the shell with JSON arguments.
(function (bridgeObject, fetchCommand, channelHeader, channelId, callbackId) {
  'use strict';
  const bridge = window[bridgeObject];
  bridge.invoke(fetchCommand, null, {headers: {[channelHeader]: channelId}})
      .then((response) => bridge.runCallback(callbackId, response))
      .catch(console.error);
})
