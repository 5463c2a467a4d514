'''fprintd for the tests: the manager and one device, whose methods' bodies the parameters give
("device": GetDefaultDevice, "fingers": ListEnrolledFingers, "enroll": EnrollStart, which
sends EnrollStatus itself). Set up before the service answers its first call, as the real one
is. With "verify", VerifyStart sends those results, the last one ending the check; with "idle",
the service exits that many seconds after it started or its device was last released, while
the device is not claimed, as fprintd started by the bus does (reading its device and fingers
does not keep it up).'''

import os
import sys

import dbus

BUS_NAME = 'net.reactivated.Fprint'
MAIN_OBJ = '/net/reactivated/Fprint/Manager'
MAIN_IFACE = 'net.reactivated.Fprint.Manager'
SYSTEM_BUS = True

DEVICE_PATH = '/net/reactivated/Fprint/Device/0'
DEVICE_IFACE = 'net.reactivated.Fprint.Device'


def load(mock, parameters):
    results = parameters.get('verify', [])
    verify = ''.join(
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
    ])
    if 'idle' in parameters:
        sys.dont_write_bytecode = True
        sys.path.insert(0, os.path.dirname(__file__))
        import idle  # pylint: disable=import-outside-toplevel
        idle.exit_when_idle(mock, parameters['idle'], 'Claim', 'Release', every_call=False)
