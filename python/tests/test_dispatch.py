"""The proxy over IDispatch, on the test widget (a member of every parameter kind)."""

import datetime
import gc

import numpy as np
import pytest

import gv
from gv import _dispatch


@pytest.mark.parametrize('args, kwargs, expected', [
    (('a',), {}, 'a|7|-1|none|10'),                       # every optional left out (Extra: missing marker)
    (('a',), {'Label': 'x'}, 'a|7|-1|x|10'),              # a keyword skips the ones before it
    (('a',), {'label': 'x', 'COUNT': 2}, 'a|2|-1|x|10'),  # names compare without case
    (('a', 3, False, 'l', 2.5), {}, 'a|3|0|l|5'),
    (('a',), {'Extra': 'text'}, 'a|7|-1|none|8'),
    (('a',), {'Extra': datetime.date(2026, 12, 20)}, 'a|7|-1|none|7'),
    (('a', None, None, None, 4), {}, 'a|7|-1|none|3'),    # None leaves an optional argument out
])
def test_optional_arguments_left_out_or_given_by_keyword(widget, args, kwargs, expected):
    assert widget.Describe(*args, **kwargs) == expected


def test_out_and_in_out_arguments_come_back_as_a_tuple(widget):
    assert widget.Swap(1, 2.5) == (2, 5.0, 'swapped')
    total, doubled = widget.Sum(np.array([1.0, 2.0, 3.5]))
    assert total == 6.5 and doubled.dtype == np.float64 and list(doubled) == [2.0, 4.0, 7.0]
    total, doubled = widget.Sum([1, 2])  # a list becomes an array of the declared element type
    assert total == 3.0 and list(doubled) == [2.0, 4.0]


def test_arguments_the_member_cannot_take_are_refused_before_it_runs(widget):
    with pytest.raises(TypeError, match='missing argument'):
        widget.Describe()
    with pytest.raises(TypeError, match='no input argument'):
        widget.Describe('a', Colour=1)
    with pytest.raises(gv.ArgumentError) as e:
        widget.Work('not a number')
    assert e.value.name == 'DISP_E_TYPEMISMATCH' and isinstance(e.value, TypeError)
    with pytest.raises(TypeError, match='complex64 as float64'):
        widget.Sum(np.array([1.5], dtype=np.complex64))
    with pytest.raises(AttributeError):
        widget.NoSuchMember
    with pytest.raises(AttributeError, match='read-only'):
        widget.LastErrorCode = 3


def test_indexed_properties_are_called_or_indexed(widget):
    widget.Cell[0, 0] = 41.5
    assert widget.Cell(0, 0) == 41.5 and widget.Cell[0, 0] == 41.5
    when = datetime.datetime(2026, 12, 20, 22, 44, 12)
    widget.Cell[0, 0] = when
    assert widget.Cell(0, 0) == when
    before_zero = datetime.datetime(1899, 12, 29, 18, 0)  # dates before day 0 count time away from zero
    widget.Cell[0, 0] = before_zero
    assert widget.Cell(0, 0) == before_zero


def test_texts_keep_every_character_and_undecodable_bytes(widget):
    for text in ['', 'Zürich ✓ 𝄞', 'caf\udce9']:  # the last: the byte 0xE9 of a Latin-1 name
        widget.Key = text
        assert widget.Key == text


def test_objects_enums_and_identity(widget):
    partner = gv.Dispatch('Gvtestalpha.gvTestWidget')
    assert widget.Partner is None
    widget.Partner = partner
    assert widget.Partner == partner and widget.Partner != widget
    widget.Partner = None
    assert widget.Partner is None
    widget.Mode = 1
    assert widget.Mode == 1 and widget.Mode.name == 'gvTestLoud'
    maker = gv.Dispatch('Gvtestbeta.gvTestMaker')
    assert 'Describe' in dir(widget) and repr(widget) == '<gv.Dispatch ITestWidget>'
    assert maker is not None


def test_a_recorded_error_raises_with_the_code_and_the_table_text(widget):
    with pytest.raises(gv.Error) as e:
        widget.Work(10, 9)
    assert (e.value.code, e.value.message) == (9, 'Invalid Parameter Value')
    assert e.value.member == 'ITestWidget.Work'
    with pytest.raises(gv.Error) as e:
        widget.Cell(1, 0)  # a property get records too
    assert e.value.code == 1
    with pytest.raises(gv.Error) as e:
        widget.Raise(2)  # a member that throws inside records 5
    assert (e.value.code, e.value.message) == (5, 'Unrecoverable Error')
    assert widget.LastErrorCode == 0  # read (and reset) by the proxy


def test_raise_errors_false_keeps_the_plain_results(recorder):
    widget = gv.Dispatch('Gvtestalpha.gvTestWidget', raise_errors=False)
    assert widget.Work(10, 9, recorder) is False
    assert widget.LastErrorCode == 9 and widget.LastErrorCode == 0
    assert recorder.errors == [('', 9, 'Invalid Parameter Value')]
    assert widget.Cell(3, 3) is None and widget.LastErrorCode == 1


def test_callbacks_receive_progress_and_errors(widget, recorder):
    global_cb = type(recorder)()
    widget.Key = 'w1'
    widget.GlobalCallback = global_cb
    assert widget.GlobalCallback is global_cb  # our own callback comes back as the Python object
    assert widget.Work(1000, 0, recorder) is True
    percents = [p for _, p, _ in recorder.progress]
    assert percents == list(range(1, 101)) and {m for _, _, m in recorder.progress} == {'Working'}
    assert recorder.progress[0][0] == 'w1' and global_cb.progress == []
    widget.Work(4)  # without cBack: the GlobalCallback
    assert [p for _, p, _ in global_cb.progress] == [25, 50, 75, 100]
    widget.GlobalCallback = None
    assert widget.GlobalCallback is None


def test_a_callback_may_call_objects_again_and_its_exception_ends_the_call(widget):
    other = gv.Dispatch('Gvtestalpha.gvTestWidget')
    seen = []

    class Reentrant:
        def Progress(self, key, percent, message):
            seen.append((widget.Key, other.Describe(str(percent), Count=percent)))

        def Error(self, key, code, message):
            pass

    widget.Key = 'outer'
    widget.Work(2, 0, Reentrant())
    assert seen == [('outer', '50|50|-1|none|10'), ('outer', '100|100|-1|none|10')]

    class Stop(Exception):
        pass

    class Raising:
        calls = 0

        def Progress(self, key, percent, message):
            Raising.calls += 1
            raise Stop(percent)

    with pytest.raises(Stop) as e:
        widget.Work(10, 0, Raising())
    assert e.value.args == (10,) and Raising.calls == 1  # raised after the call; no later reports


def test_progress_bar_draws_on_its_stream(widget):
    import io
    stream = io.StringIO()
    bar = gv.progress_bar(stream, width=10)
    widget.Work(2, 0, bar)
    assert stream.getvalue().endswith('Working [##########] 100%\n')
    with pytest.raises(gv.Error):
        widget.Work(1, 12, bar)
    assert bar.errors == [('', 12, "Couldn't open file.")]


def test_objects_without_a_description_are_called_by_name(widget):
    # The same object with no interface description: properties told from
    # methods by asking, arguments positional or by keyword.
    plain = _dispatch.Dispatch._from_object(widget._gv_object.query('{00020400-0000-0000-C000-000000000046}'),
                                            True, None)
    plain.Key = 'plain'
    assert plain.Key == 'plain' and widget.Key == 'plain'
    assert plain.Describe('b', Label='y') == 'b|7|-1|y|10'
    plain.Cell[0, 0] = 3
    assert plain.Cell(0, 0) == 3
    with pytest.raises(gv.Error) as e:
        plain.Work(1, 6)
    assert e.value.code == 6
    with pytest.raises(AttributeError):
        plain.Nothing


def test_objects_are_released_with_their_proxies():
    gc.collect()
    assert gv.live_objects() == 0 and gv._gv.live_callbacks() == 0
    widget = gv.Dispatch('Gvtestalpha.gvTestWidget')
    widget.Partner = gv.Dispatch('Gvtestalpha.gvTestWidget')
    widget.GlobalCallback = type('C', (), {'Progress': lambda *a: None})()
    header = gv.Dispatch('Gvraster.gvHeader')
    assert gv.library_idle('Gvtestalpha.gvTestWidget') is False
    assert gv.live_objects() == 2 and gv._gv.live_callbacks() == 1
    del widget, header
    gc.collect()
    assert gv.live_objects() == 0 and gv._gv.live_callbacks() == 0
    assert gv.library_idle('Gvtestalpha.gvTestWidget') is True
    assert gv.library_idle('Gvraster.gvHeader') is True
