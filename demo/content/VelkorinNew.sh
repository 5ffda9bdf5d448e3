#!/bin/sh
# The demo service's signed sample update: a harmless stand-in for a new version of the
# program. It only reports that it was installed and started.
message='示例内容：演示更新 V4.3 已安装并启动。这是演示服务发布的示例程序，不是真正的新版本。'
printf '%s\n' "$message"
printf '%s\n' "$message" > "$(dirname "$0")/demo-update.txt"
