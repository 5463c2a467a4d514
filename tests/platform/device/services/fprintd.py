'''fprintd for the tests: the manager and one device, whose methods' bodies the parameters give
("device": GetDefaultDevice, "fingers": ListEnrolledFingers, "enroll": EnrollStart, which
sends EnrollStatus itself, "delete": DeleteEnrolledFingers2). Set up before the service answers
its first call, as the real one is. VerifyStart refuses with NoEnrolledPrints when the fingers
list none (or refuse so), as fprintd does; otherwise, with "verify", it sends those results, the
last one ending the check. With "idle", the service exits that many seconds after it started or
its device was last released, while the device is not claimed, as fprintd started by the bus
does (reading its device and fingers does not keep it up). With "withhold" (a file's path), a
GetDefaultDevice that comes while the file is there is never answered, as by an fprintd that is
busy or hung; the file is then renamed with ".withheld" added, which says that the call came.'''

import os
import sys
import textwrap

import dbus
import dbus.lowlevel

BUS_NAME = 'net.reactivated.Fprint'
MAIN_OBJ = '/net/reactivated/Fprint/Manager'
MAIN_IFACE = 'net.reactivated.Fprint.Manager'
SYSTEM_BUS = True

DEVICE_PATH = '/net/reactivated/Fprint/Device/0'
DEVICE_IFACE = 'net.reactivated.Fprint.Device'
NO_PRINTS = 'net.reactivated.Fprint.Error.NoEnrolledPrints'


def load(mock, parameters):
    results = parameters.get('verify', [])
    # The fingers are listed first, in a function of their own (their body sets `ret`).
    verify = ('def fingers():\n' + textwrap.indent(parameters['fingers'] + '\nreturn ret\n', '    ') +
              'try:\n    enrolled = fingers()\n'
              'except dbus.exceptions.DBusException as e:\n'
              f"    if e.get_dbus_name() != '{NO_PRINTS}':\n        raise\n    enrolled = []\n"
              f"if not enrolled:\n    raise dbus.exceptions.DBusException('No enrolled prints', name='{NO_PRINTS}')\n")
    verify += ''.join(
        f"self.EmitSignal('{DEVICE_IFACE}', 'VerifyStatus', 'sb', ['{r}', {i + 1 == len(results)}])\n"
        for i, r in enumerate(results))
    mock.AddMethod(MAIN_IFACE, 'GetDefaultDevice', '', 'o', parameters['device'])
    mock.AddObject(DEVICE_PATH, DEVICE_IFACE, {'name': dbus.String('Test reader')}, [
        ('ListEnrolledFingers', 's', 'as', parameters['fingers']),
        ('Claim', 's', '', ''),
        ('Release', '', '', ''),
        ('VerifyStart', 's', '', verify),
        ('VerifyStop', '', '', ''),
        ('EnrollStart', 's', '', parameters.get('enroll', '')),
        ('EnrollStop', '', '', ''),
        ('DeleteEnrolledFingers2', '', '', parameters.get('delete', '')),
    ])
    if 'withhold' in parameters:
        withhold_default_device(mock, parameters['withhold'])
    if 'idle' in parameters:
        sys.dont_write_bytecode = True
        sys.path.insert(0, os.path.dirname(__file__))
        import idle  # pylint: disable=import-outside-toplevel
        idle.exit_when_idle(mock, parameters['idle'], 'Claim', 'Release', every_call=False)


def withhold_default_device(mock, path):
    '''Leaves the GetDefaultDevice that comes while `path` exists unanswered, and renames the file.'''
    def seen(_connection, message):
        if (isinstance(message, dbus.lowlevel.MethodCallMessage) and message.get_member() == 'GetDefaultDevice'
                and os.path.exists(path)):
            os.rename(path, path + '.withheld')
            return dbus.lowlevel.HANDLER_RESULT_HANDLED  # nobody answers it
        return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED

    mock.connection.add_message_filter(seen)
