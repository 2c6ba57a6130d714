<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MyCTCalendar</name>
    <message>
        <source>unknown</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>no data</source>
        <translation>No data</translation>
    </message>
</context>
<context>
    <name>CalendarForm</name>
    <message>
        <source>calendar_holiday_laBaJie</source>
        <comment>calendarHolidayLaBaJie</comment>
        <translation>Laba Festival</translation>
    </message>
    <message>
        <source>calendar_holiday_xiaoNian</source>
        <comment>calendarHolidayXiaoNian</comment>
        <translation>Little New Year</translation>
    </message>
    <message>
        <source>calendar_holiday_chuXi</source>
        <comment>calendarHolidayChuXi</comment>
        <translation>New Year's Eve</translation>
    </message>
    <message>
        <source>calendar_holiday_chunJie</source>
        <comment>calendarHolidayChunJie</comment>
        <translation>Spring Festival</translation>
    </message>
    <message>
        <source>calendar_holiday_yuanXiaoJie</source>
        <comment>calendarHolidayYuanXiaoJie</comment>
        <translation>Lantern Festival</translation>
    </message>
    <message>
        <source>calendar_holiday_qingMingJie</source>
        <comment>calendarHolidayQingMingJie</comment>
        <translation>Qingming Festival</translation>
    </message>
    <message>
        <source>calendar_holiday_duanWuJie</source>
        <comment>calendarHolidayDuanWuJie</comment>
        <translation>Dragon Boat Festival</translation>
    </message>
    <message>
        <source>calendar_holiday_qiXi</source>
        <comment>calendarHolidayQiXi</comment>
        <translation>Qixi Festival</translation>
    </message>
    <message>
        <source>calendar_holiday_zhongYuanJie</source>
        <comment>calendarHolidayZhongYuanJie</comment>
        <translation>Ghost Festival</translation>
    </message>
    <message>
        <source>calendar_holiday_zhongQiuJie</source>
        <comment>calendarHolidayZhongQiuJie</comment>
        <translation>Mid-Autumn Festival</translation>
    </message>
    <message>
        <source>calendar_holiday_chongYangJie</source>
        <comment>calendarHolidayChongYangJie</comment>
        <translation>Double Ninth Festival</translation>
    </message>
    <message>
        <source>calendar_holiday_dongZhi</source>
        <comment>calendarHolidayDongZhi</comment>
        <translation>Winter Solstice</translation>
    </message>
</context>
</TS>
