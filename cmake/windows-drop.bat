@echo off
rem DROP.BAT: converts each bitmap dropped on it, in the bitmap's own folder,
rem with the bmptable.exe beside it; leaves any other file alone, and waits
rem for a key at the end so that the reports stay on the screen.
setlocal
chcp 932 > nul
set "program=%~dp0bmptable.exe"
:next
if "%~1"=="" goto end
if /i not "%~x1"==".bmp" goto other
cd /d "%~dp1"
"%program%" "%~n1"
goto done
:other
echo "%~nx1" is not a .BMP bitmap: left alone.
:done
echo.
shift
goto next
:end
pause
