<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="th" sourcelanguage="en">
<context>
    <name>HeadlessReader</name>
    <message>
        <source>
A FILE that is a folder stands for every image file in it (by its ending: .bmp .png
.jpg .jpeg .tif .tiff .pbm .pgm .ppm .pnm, any case), regular files only, in byte order
of their names, as a folder scan source delivers them; each is read as if named alone.
</source>
        <translation>
FILE ที่เป็นโฟลเดอร์หมายถึงไฟล์ภาพทุกไฟล์ในโฟลเดอร์นั้น (ตามนามสกุล: .bmp .png
.jpg .jpeg .tif .tiff .pbm .pgm .ppm .pnm ตัวพิมพ์ใดก็ได้) เฉพาะไฟล์ธรรมดา เรียงตามไบต์ของชื่อ
แบบเดียวกับแหล่งสแกนแบบโฟลเดอร์ แต่ละไฟล์อ่านเหมือนระบุชื่อแยกกัน
</translation>
    </message>
    <message>
        <source>usage: quorvel-read [--export DIR] FILE...</source>
        <translation>วิธีใช้: quorvel-read [--export DIR] FILE...</translation>
    </message>
    <message>
        <source>
Reads ticket images (BMP, PNG, JPEG, PPM/PGM, every page of a TIFF) as the Quorvel window
reads a scanned page: a page narrower than 500 pixels is turned a quarter turn clockwise,
every page is scaled to 740 x 480 and its DataMatrix symbols are decoded with libdmtx.
A page that gives nothing so is decoded once more as loaded, at its own size and
orientation, unless it is 740 x 480 already.
A page that still gives nothing is decoded once more as loaded, in 8-bit grey through
an unsharp mask (radius 2, amount 1.5).

Options:
  --export DIR, --export=DIR
              file every page that gave a code as DIR/&lt;ddmmyyyy&gt;/&lt;code&gt;.bmp, as the
              window files it; the day folder is made
  -h, --help  show this help and end
  --          every later argument is a file

Output: one line per page, four fields separated by tabs:
  1. the file, as given
  2. the page, counted from 0; "-" when the file can't be read at all
  3. the ticket code: the decoded text without spaces and control characters at its
     ends (empty when no code was read)
  4. what happened: "filed &lt;path&gt;", "read" (a code, nothing filed without --export),
     "no code", or "error : &lt;message&gt;"

Escapes: in every field a tab is written \t, a carriage return \r, a line feed \n,
a backslash \\ and any other control character \xNN (two hexadecimal digits).

Exit status:
  0  every page gave a code (and was filed, with --export)
  1  a page gave no code, a file or page could not be read, a code could not be
     filed, or libdmtx lacks an entry point
  2  bad usage

Environment: QUORVEL_LIBDMTX names the libdmtx file to load (default libdmtx.so.0).
</source>
        <translation>
อ่านภาพตั๋ว (BMP, PNG, JPEG, PPM/PGM และทุกหน้าของ TIFF) แบบเดียวกับหน้าต่าง Quorvel:
หน้าที่แคบกว่า 500 พิกเซลจะหมุนตามเข็มนาฬิกา 90 องศา ทุกหน้าถูกปรับเป็น 740 x 480
แล้วถอดรหัส DataMatrix ด้วย libdmtx หน้าที่ไม่ได้อะไรจะถอดรหัสอีกครั้งตามขนาดและ
ทิศทางเดิม เว้นแต่เป็น 740 x 480 อยู่แล้ว
หน้าที่ยังไม่ได้อะไรอีกจะถอดรหัสอีกครั้งตามที่โหลดมา เป็นภาพระดับสีเทา 8 บิต
ที่ผ่าน unsharp mask ให้คมชัด (รัศมี 2, ปริมาณ 1.5)

ตัวเลือก:
  --export DIR, --export=DIR
              จัดเก็บทุกหน้าที่ได้รหัสเป็น DIR/&lt;ddmmyyyy&gt;/&lt;code&gt;.bmp แบบเดียวกับหน้าต่าง
              และสร้างโฟลเดอร์ของวัน
  -h, --help  แสดงวิธีใช้นี้แล้วจบ
  --          อาร์กิวเมนต์ถัดไปทั้งหมดเป็นไฟล์

ผลลัพธ์: หน้าละหนึ่งบรรทัด สี่ช่องคั่นด้วยแท็บ:
  1. ไฟล์ ตามที่ให้มา
  2. หน้า นับจาก 0; "-" เมื่ออ่านไฟล์ไม่ได้เลย
  3. รหัสตั๋ว: ข้อความที่ถอดได้ ตัดช่องว่างและอักขระควบคุมที่หัวท้าย
     (ว่างเมื่อไม่ได้รหัส)
  4. ผล: "filed &lt;path&gt;", "read" (ได้รหัส ไม่ได้จัดเก็บเพราะไม่มี --export),
     "no code" หรือ "error : &lt;message&gt;"

การหลีก: ในทุกช่อง แท็บเขียนเป็น \t, carriage return เป็น \r, line feed เป็น \n,
backslash เป็น \\ และอักขระควบคุมอื่นเป็น \xNN (เลขฐานสิบหกสองหลัก)

สถานะเมื่อจบ:
  0  ทุกหน้าได้รหัส (และจัดเก็บแล้ว เมื่อใช้ --export)
  1  มีหน้าที่ไม่ได้รหัส อ่านไฟล์หรือหน้าไม่ได้ จัดเก็บรหัสไม่ได้
     หรือ libdmtx ขาดฟังก์ชัน
  2  ใช้ผิดวิธี

ตัวแปรแวดล้อม: QUORVEL_LIBDMTX ระบุไฟล์ libdmtx ที่จะโหลด (ค่าเริ่มต้น libdmtx.so.0)
</translation>
    </message>
</context>
<context>
    <name>ReadingLedger</name>
    <message>
        <source> · Keyed %1</source>
        <translation> · ป้อนเอง %1</translation>
    </message>
    <message>
        <source>Repeated code: %1</source>
        <translation>รหัสซ้ำ: %1</translation>
    </message>
    <message>
        <source>Kept for review in %1: the export folder can't take it</source>
        <translation>เก็บไว้ตรวจที่ %1: ที่จัดเก็บรับไม่ได้</translation>
    </message>
    <message>
        <source>Nothing kept for review: %1</source>
        <translation>ไม่ได้เก็บไว้ตรวจ: %1</translation>
    </message>
    <message>
        <source>Read on the second look</source>
        <translation>อ่านได้ในรอบที่สอง</translation>
    </message>
    <message>
        <source>Read on the sharpened look</source>
        <translation>อ่านได้หลังปรับภาพให้คมชัด</translation>
    </message>
    <message numerus="yes">
        <source> (%n on a second look, %1 sharpened)</source>
        <translation>
            <numerusform> (รอบที่สอง %n, ปรับคมชัด %1)</numerusform>
        </translation>
    </message>
    <message>
        <source>Scanned %1 · Filed %2 · Not read %3 · Refused or failed %4 · Repeated %5</source>
        <translation>สแกน %1 · จัดเก็บ %2 · อ่านไม่ได้ %3 · ปฏิเสธหรือล้มเหลว %4 · ซ้ำ %5</translation>
    </message>
    <message>
        <source> · Skipped %1</source>
        <translation> · ข้าม %1</translation>
    </message>
</context>
<context>
    <name>RecoveryStore</name>
    <message>
        <source>The last run of Quorvel left %1 code(s) waiting for export and %2 page(s) in the strip. Restore them? Discarding keeps a copy in the review folder.</source>
        <translation>Quorvel ครั้งก่อนเหลือรหัสรอส่งออก %1 รหัส และหน้าในแถบ %2 หน้า กู้คืนหรือไม่? ถ้าทิ้ง จะเก็บสำเนาไว้ในโฟลเดอร์ตรวจ</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>กู้คืน</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>ทิ้ง</translation>
    </message>
</context>
<context>
    <name>ScanOptionsDialog</name>
    <message>
        <source>Scan</source>
        <translation>สแกน</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>ยกเลิก</translation>
    </message>
</context>
<context>
    <name>ScanStation</name>
    <message>
        <source>Closing: the sheet read ahead did not arrive within %1 s; its scan was cancelled</source>
        <translation>กำลังปิด: แผ่นที่สแกนล่วงหน้าไม่มาภายใน %1 วินาที จึงยกเลิกการสแกน</translation>
    </message>
    <message>
        <source>The scanner chosen applies</source>
        <translation>เครื่องสแกนที่เลือกจะใช้</translation>
    </message>
    <message>
        <source>Next sheet held (read ahead from %1)</source>
        <translation>แผ่นถัดไปรออยู่ (สแกนล่วงหน้าจาก %1)</translation>
    </message>
    <message>
        <source>The new scan settings apply</source>
        <translation>ค่าการสแกนใหม่จะใช้</translation>
    </message>
    <message>
        <source>%1 from the next sheet on: one sheet was already read ahead from %2</source>
        <translation>%1 ตั้งแต่แผ่นถัดไป: สแกนล่วงหน้าไปแล้วหนึ่งแผ่นจาก %2</translation>
    </message>
</context>
<context>
    <name>ScanStatus</name>
    <message>
        <source>Page received</source>
        <translation>ได้รับหน้าแล้ว</translation>
    </message>
    <message>
        <source>Scan cancelled</source>
        <translation>ยกเลิกการสแกน</translation>
    </message>
    <message>
        <source>Feeder empty</source>
        <translation>ถาดป้อนกระดาษว่าง</translation>
    </message>
    <message>
        <source>Paper jammed</source>
        <translation>กระดาษติด</translation>
    </message>
    <message>
        <source>Cover open</source>
        <translation>ฝาเปิดอยู่</translation>
    </message>
    <message>
        <source>Device busy</source>
        <translation>เครื่องไม่ว่าง</translation>
    </message>
    <message>
        <source>I/O error</source>
        <translation>ข้อผิดพลาดรับส่งข้อมูล</translation>
    </message>
    <message>
        <source>Out of memory</source>
        <translation>หน่วยความจำไม่พอ</translation>
    </message>
    <message>
        <source>Access denied</source>
        <translation>ไม่มีสิทธิ์เข้าถึง</translation>
    </message>
    <message>
        <source>Operation not supported</source>
        <translation>ไม่รองรับการทำงานนี้</translation>
    </message>
    <message>
        <source>Invalid argument</source>
        <translation>ค่าไม่ถูกต้อง</translation>
    </message>
    <message>
        <source>End of file</source>
        <translation>สิ้นสุดไฟล์</translation>
    </message>
    <message>
        <source>Page ended early (end of file)</source>
        <translation>หน้าจบก่อนกำหนด (สิ้นสุดไฟล์)</translation>
    </message>
    <message>
        <source>Scanner not available</source>
        <translation>ไม่พบเครื่องสแกน</translation>
    </message>
</context>
<context>
    <name>StationController</name>
    <message>
        <source>1 page to review</source>
        <translation>1 หน้ารอตรวจ</translation>
    </message>
    <message>
        <source>%1 pages to review</source>
        <translation>%1 หน้ารอตรวจ</translation>
    </message>
    <message>
        <source>The review record could not be written: %1</source>
        <translation>เขียนบันทึกการตรวจไม่ได้: %1</translation>
    </message>
    <message>
        <source>The deleted page could not be kept for review: %1</source>
        <translation>เก็บหน้าที่ลบไว้ตรวจไม่ได้: %1</translation>
    </message>
    <message>
        <source>Review: %1 is not waiting for a decision</source>
        <translation>ตรวจ: %1 ไม่ได้รอการตัดสินใจ</translation>
    </message>
    <message>
        <source>Review: no code was given</source>
        <translation>ตรวจ: ไม่ได้ใส่รหัส</translation>
    </message>
    <message>
        <source>Review: %1</source>
        <translation>ตรวจ: %1</translation>
    </message>
    <message>
        <source>Review: %1 not filed: %2</source>
        <translation>ตรวจ: %1 ไม่ได้จัดเก็บ: %2</translation>
    </message>
    <message>
        <source>Review: the decision could not be written: %1</source>
        <translation>ตรวจ: บันทึกการตัดสินใจไม่ได้: %1</translation>
    </message>
    <message>
        <source>Repeated code %1: filed again from review</source>
        <translation>รหัสซ้ำ %1: จัดเก็บอีกครั้งจากการตรวจ</translation>
    </message>
    <message>
        <source>Review: %1 filed as %2</source>
        <translation>ตรวจ: %1 จัดเก็บเป็น %2</translation>
    </message>
    <message>
        <source>Review: %1 set aside</source>
        <translation>ตรวจ: พัก %1 ไว้แล้ว</translation>
    </message>
    <message>
        <source>Review: the longer search found no code on %1</source>
        <translation>ตรวจ: การค้นหานานขึ้นไม่พบรหัสใน %1</translation>
    </message>
    <message>
        <source>Review: the longer search found %1 on %2: press Enter to accept it</source>
        <translation>ตรวจ: การค้นหานานขึ้นพบ %1 ใน %2: กด Enter เพื่อยอมรับ</translation>
    </message>
    <message>
        <source>%1: press %2 to start again</source>
        <translation>%1: กด %2 เพื่อเริ่มใหม่</translation>
    </message>
    <message>
        <source>; codes not exported yet: %1 (clear keeps them in review)</source>
        <translation>; รหัสที่ยังไม่ส่งออก: %1 (clear จะเก็บไว้ในโฟลเดอร์ตรวจ)</translation>
    </message>
    <message>
        <source>Repeated code %1: it was in the list already; filed again</source>
        <translation>รหัสซ้ำ %1: มีในรายการแล้ว จัดเก็บอีกครั้ง</translation>
    </message>
    <message>
        <source>Repeated code %1: filed again; the earlier image is in review (%2)</source>
        <translation>รหัสซ้ำ %1: จัดเก็บอีกครั้ง ภาพเดิมอยู่ในโฟลเดอร์ตรวจ (%2)</translation>
    </message>
    <message>
        <source>No code found: page not kept for review</source>
        <translation>ไม่พบรหัส: ไม่ได้เก็บหน้าไว้ตรวจ</translation>
    </message>
    <message>
        <source>No code found: page kept in review (%1)</source>
        <translation>ไม่พบรหัส: เก็บหน้าไว้ตรวจ (%1)</translation>
    </message>
    <message>
        <source>Code refused: %1</source>
        <translation>ไม่รับรหัส: %1</translation>
    </message>
    <message>
        <source>Not read: %1</source>
        <translation>อ่านไม่ได้: %1</translation>
    </message>
    <message>
        <source>Not filed: %1</source>
        <translation>จัดเก็บไม่ได้: %1</translation>
    </message>
    <message>
        <source>%1; page not kept for review</source>
        <translation>%1; ไม่ได้เก็บหน้าไว้ตรวจ</translation>
    </message>
    <message>
        <source>%1; page kept in review (%2)</source>
        <translation>%1; เก็บหน้าไว้ตรวจ (%2)</translation>
    </message>
    <message>
        <source>No page arrived</source>
        <translation>ไม่มีหน้าเข้ามา</translation>
    </message>
    <message>
        <source>Continuous scan stops after this sheet: %1 has no document feeder</source>
        <translation>สแกนต่อเนื่องหยุดหลังแผ่นนี้: %1 ไม่มีถาดป้อนกระดาษ</translation>
    </message>
    <message>
        <source>the codes not exported</source>
        <translation>รหัสที่ยังไม่ส่งออก</translation>
    </message>
    <message>
        <source>a page not read</source>
        <translation>หน้าที่ยังไม่อ่าน</translation>
    </message>
    <message>
        <source>Clear: %1 kept in %2</source>
        <translation>เริ่มใหม่: เก็บ%1ไว้ที่ %2</translation>
    </message>
    <message>
        <source>Clear: %1 could not be kept for review: %2</source>
        <translation>เริ่มใหม่: เก็บ%1ไว้ตรวจไม่ได้: %2</translation>
    </message>
    <message>
        <source>Read button: a reading is under way; its pages are read to the end first</source>
        <translation>ปุ่มอ่าน: กำลังอ่านอยู่ จะอ่านหน้าที่มีให้จบก่อน</translation>
    </message>
    <message>
        <source>Read button: the next sheet, scanned ahead, is not in the strip yet; it is read after Start Scan takes it in</source>
        <translation>ปุ่มอ่าน: แผ่นถัดไปที่สแกนล่วงหน้ายังไม่เข้าแถบ จะอ่านได้เมื่อ Start Scan รับเข้ามา</translation>
    </message>
    <message>
        <source>The strip is empty</source>
        <translation>ไม่มีหน้าในแถบ</translation>
    </message>
    <message>
        <source>Export: the earlier list held codes this one lacks; kept as %1</source>
        <translation>ส่งออก: รายการเดิมมีรหัสที่รายการนี้ไม่มี เก็บไว้เป็น %1</translation>
    </message>
    <message>
        <source>Exported %1 codes to %2</source>
        <translation>ส่งออก %1 รหัสไปที่ %2</translation>
    </message>
    <message>
        <source>%1; no file browser could be opened to show %2</source>
        <translation>%1; เปิดโปรแกรมดูไฟล์เพื่อแสดง %2 ไม่ได้</translation>
    </message>
    <message>
        <source>Review folder: no export folder is set</source>
        <translation>โฟลเดอร์ตรวจ: ยังไม่ได้กำหนดที่จัดเก็บ</translation>
    </message>
    <message>
        <source>Review folder: %1</source>
        <translation>โฟลเดอร์ตรวจ: %1</translation>
    </message>
    <message>
        <source>Review folder: %1; no file browser could be opened to show it</source>
        <translation>โฟลเดอร์ตรวจ: %1; เปิดโปรแกรมดูไฟล์ไม่ได้</translation>
    </message>
    <message>
        <source>Page commands wait: the strip is being read</source>
        <translation>คำสั่งหน้ารอก่อน: กำลังอ่านแถบอยู่</translation>
    </message>
    <message>
        <source>Page commands wait: the next sheet, scanned ahead, is not in the strip yet</source>
        <translation>คำสั่งหน้ารอก่อน: แผ่นถัดไปที่สแกนล่วงหน้ายังไม่เข้าแถบ</translation>
    </message>
    <message>
        <source>The work of the last run could not be copied to the review folder (%1). It is left in %2 and will be offered again at the next start; the work of this run is not kept for recovery.</source>
        <translation>คัดลอกงานครั้งก่อนไปโฟลเดอร์ตรวจไม่ได้ (%1) งานยังอยู่ที่ %2 และจะถามอีกครั้งเมื่อเปิดโปรแกรมครั้งหน้า งานครั้งนี้จะไม่ถูกเก็บไว้กู้คืน</translation>
    </message>
    <message>
        <source>Clear: the run stops and the list starts over now; the strip is cleared when this reading ends</source>
        <translation>เริ่มใหม่: หยุดการสแกนและล้างรายการแล้ว แถบจะถูกล้างเมื่ออ่านเสร็จ</translation>
    </message>
</context>
<context>
    <name>TicketFiling</name>
    <message>
        <source>Cannot create folder "%1". No export folder is set</source>
        <translation>สร้างโฟลเดอร์ "%1" ไม่ได้ ยังไม่ได้กำหนดที่จัดเก็บ</translation>
    </message>
</context>
<context>
    <name>Tstart_f</name>
    <message>
        <source>To review %1</source>
        <translation>รอตรวจ %1</translation>
    </message>
    <message>
        <source>Review</source>
        <translation>ตรวจ</translation>
    </message>
</context>
<context>
    <name>ReviewPanel</name>
    <message>
        <source>No code found</source>
        <translation>ไม่พบรหัส</translation>
    </message>
    <message>
        <source>Read as %1, not filed</source>
        <translation>อ่านได้เป็น %1 แต่ยังไม่ได้จัดเก็บ</translation>
    </message>
    <message>
        <source>Cleared before it was read</source>
        <translation>ถูกล้างก่อนอ่าน</translation>
    </message>
    <message>
        <source>From a discarded recovery store</source>
        <translation>จากข้อมูลกู้คืนที่ถูกทิ้ง</translation>
    </message>
    <message>
        <source>sheet %1</source>
        <translation>แผ่นที่ %1</translation>
    </message>
    <message>
        <source>Ticket code</source>
        <translation>รหัสตั๋ว</translation>
    </message>
    <message>
        <source>Type the printed code</source>
        <translation>พิมพ์รหัสที่พิมพ์บนตั๋ว</translation>
    </message>
    <message>
        <source>File (Enter)</source>
        <translation>จัดเก็บ (Enter)</translation>
    </message>
    <message>
        <source>Search longer</source>
        <translation>ค้นหานานขึ้น</translation>
    </message>
    <message>
        <source>Drag a rectangle around the symbol to search that part alone</source>
        <translation>ลากกรอบรอบสัญลักษณ์เพื่อค้นหาเฉพาะส่วนนั้น</translation>
    </message>
    <message>
        <source>Why (optional)</source>
        <translation>เหตุผล (ไม่บังคับ)</translation>
    </message>
    <message>
        <source>Set aside</source>
        <translation>พักไว้</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>เปิดโฟลเดอร์</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>ปิด</translation>
    </message>
    <message>
        <source>Nothing waits for review</source>
        <translation>ไม่มีรายการรอตรวจ</translation>
    </message>
    <message>
        <source>This code can't be a file name</source>
        <translation>รหัสนี้ใช้เป็นชื่อไฟล์ไม่ได้</translation>
    </message>
    <message>
        <source>%1 is in the list already</source>
        <translation>%1 มีอยู่ในรายการแล้ว</translation>
    </message>
    <message>
        <source>%1 is in today's day folder already</source>
        <translation>%1 มีอยู่ในโฟลเดอร์ของวันนี้แล้ว</translation>
    </message>
    <message>
        <source>Found by the longer search: Enter accepts it</source>
        <translation>พบจากการค้นหานานขึ้น: กด Enter เพื่อยอมรับ</translation>
    </message>
    <message>
        <source>Searching longer ...</source>
        <translation>กำลังค้นหานานขึ้น ...</translation>
    </message>
    <message>
        <source>The longer search found no code</source>
        <translation>การค้นหานานขึ้นไม่พบรหัส</translation>
    </message>
</context>
</TS>