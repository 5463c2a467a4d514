'''Ends a stand-in service when it has been idle, as desktop services started by the bus do.'''

import os

import dbus
import dbus.lowlevel
from gi.repository import GLib


def exit_when_idle(mock, seconds, claim, release, in_use=None, every_call=True):
    '''Ends the process `seconds` after the last method call it received, unless it is in use: a
    call of `claim` came after the last call of `release` (a device claimed, a client started), or,
    when given, `in_use()` says so (a claim the service refused leaves it unused).
    Without `every_call`, only its start and the last call of `release` count, as with fprintd,
    whose other calls do not keep it up.'''
    state = {'timer': 0, 'in_use': False}

    def expire():
        state['timer'] = 0
        if not (in_use() if in_use else state['in_use']):
            os._exit(0)
        return False

    def restart():
        if state['timer']:
            GLib.source_remove(state['timer'])
        state['timer'] = GLib.timeout_add(int(seconds * 1000), expire)

    def seen(_connection, message):
        if isinstance(message, dbus.lowlevel.MethodCallMessage):
            if message.get_member() == claim:
                state['in_use'] = True
            elif message.get_member() == release:
                state['in_use'] = False
            if every_call or message.get_member() == release:
                restart()
        return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED  # the mock answers it

    mock.connection.add_message_filter(seen)
    restart()
