'''fprintd for the tests: the manager and one device, whose methods' bodies the parameters give
("device": GetDefaultDevice, "fingers": ListEnrolledFingers). Set up before the service
answers its first call, as the real one is.'''

import dbus

BUS_NAME = 'net.reactivated.Fprint'
MAIN_OBJ = '/net/reactivated/Fprint/Manager'
MAIN_IFACE = 'net.reactivated.Fprint.Manager'
SYSTEM_BUS = True

DEVICE_PATH = '/net/reactivated/Fprint/Device/0'
DEVICE_IFACE = 'net.reactivated.Fprint.Device'


def load(mock, parameters):
    mock.AddMethod(MAIN_IFACE, 'GetDefaultDevice', '', 'o', parameters['device'])
    mock.AddObject(DEVICE_PATH, DEVICE_IFACE, {'name': dbus.String('Test reader')}, [
        ('ListEnrolledFingers', 's', 'as', parameters['fingers']),
        ('Claim', 's', '', ''),
        ('Release', '', '', ''),
        ('VerifyStart', 's', '', ''),
        ('VerifyStop', '', '', ''),
    ])
