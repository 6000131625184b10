import QtQuick
import QtQuick.Layouts
import Quillmere

// Every painted icon and the look of each themed control, for a person to check by eye in both
// brightnesses. Loaded only by the gallery test, which grabs it once per brightness.
Rectangle {
    id: root
    width: 760
    height: 1180
    color: Theme.background

    component Caption: AppText {
        textStyle: Theme.text.labelSmall
    }

    Column {
        id: page
        x: 20
        y: 0
        width: root.width - 40
        spacing: 14

        AppAppBar {
            width: parent.width
            title: Theme.dark ? "Quillmere · 深色 dark" : "Quillmere · 浅色 light"
            AppIconButton { text: "⚙" }
        }

        // Icons at the sizes the app uses, a large one, and one stretched box.
        Row {
            spacing: 14
            Repeater {
                model: [11, 14, 18, 24, 32]
                Column {
                    required property int modelData
                    spacing: 4
                    Row {
                        spacing: 4
                        TomatoIcon { size: modelData }
                        PotatoIcon { size: modelData }
                        BasketIcon { size: modelData }
                        CupIcon { size: modelData }
                    }
                    Caption { text: modelData + " px" }
                }
            }
        }
        Row {
            spacing: 12
            TomatoIcon { objectName: "bigTomato"; size: 96 }
            PotatoIcon { objectName: "bigPotato"; size: 96 }
            BasketIcon { objectName: "bigBasket"; size: 96 }
            CupIcon { objectName: "bigCup"; size: 96 }
            TomatoIcon { width: 140; height: 70 }
            BasketIcon { width: 60; height: 96 }
        }

        // Text styles, English and Chinese together.
        Flow {
            width: parent.width
            spacing: 14
            AppText { textStyle: Theme.text.displaySmall; text: "25:00" }
            AppText { textStyle: Theme.text.headlineMedium; text: "Tomato 番茄" }
            AppText { textStyle: Theme.text.headlineSmall; text: "Todo 土豆" }
            AppText { textStyle: Theme.text.titleLarge; text: "Warehouse 仓库" }
            AppText { textStyle: Theme.text.titleMedium; text: "titleMedium 标题" }
        }
        Row {
            spacing: 14
            AppText { objectName: "chineseSample"; textStyle: Theme.text.bodyLarge; text: "今天收获了三个番茄" }
            AppText { objectName: "englishSample"; textStyle: Theme.text.bodyMedium; text: "Harvested three tomatoes today" }
            AppText { textStyle: Theme.text.bodySmall; text: "bodySmall 提示" }
            AppText { textStyle: Theme.text.labelSmall; text: "labelSmall 标签" }
        }

        // Buttons.
        Row {
            spacing: 10
            AppButton { objectName: "filledButton"; text: "Start 开始" }
            AppButton { variant: "outlined"; text: "Rest again 再休息" }
            AppButton { variant: "text"; text: "Cancel 取消" }
            AppButton { text: "Disabled"; enabled: false }
            AppIconButton { text: "✕" }
        }

        // Inputs and toggles.
        Row {
            spacing: 10
            AppTextField { width: 170; placeholderText: "Plant a todo… 种一个土豆" }
            AppTextField { width: 170; label: "Nickname 昵称"; text: "番茄农夫" }
            AppTextField { width: 170; label: "Title"; placeholderText: "hint"; error: true }
        }
        Row {
            spacing: 16
            AppSwitch { objectName: "switchOn"; checked: true; text: "On 开" }
            AppSwitch { checked: false; text: "Off 关" }
            AppSlider { width: 180; value: 0.4 }
        }

        // Chips, segments and tabs.
        Row {
            spacing: 8
            AppChip { text: "#work"; checked: true }
            AppChip { text: "#阅读" }
            AppChip { text: "#home" }
            Item { width: 12; height: 1 }
            AppSegmentedButton { model: ["Day 日", "Week 周", "Month 月"]; currentIndex: 1 }
        }
        AppTabBar {
            width: 360
            AppTabButton { text: "Tasks 任务" }
            AppTabButton { text: "Timer 计时" }
            AppTabButton { text: "History 历史" }
        }

        // Progress, list rows and a card.
        Row {
            spacing: 16
            AppCircularProgress { value: 0.65 }
            AppCircularProgress { indeterminate: false; value: 0.2; width: 28; height: 28; strokeWidth: 3 }
            AppProgressBar { width: 200; value: 0.5; anchors.verticalCenter: parent.verticalCenter }
        }
        Row {
            spacing: 16
            AppCard {
                objectName: "card"
                width: 330
                Column {
                    width: parent.width
                    AppListTile { width: parent.width; text: "Write the report 写报告"; subtitle: "Today · 今天"; leading: TomatoIcon { size: 20 } }
                    AppDivider { width: parent.width; indent: 52 }
                    AppListTile { width: parent.width; text: "Buy potatoes 买土豆"; leading: PotatoIcon { size: 20 } }
                }
            }
            Column {
                spacing: 6
                Caption { text: "palette" }
                Grid {
                    columns: 5
                    spacing: 4
                    Repeater {
                        model: [Theme.palette.gold, Theme.palette.green, Theme.palette.outline, Theme.palette.muted,
                                Theme.palette.danger, Theme.palette.warning, Theme.palette.success,
                                Theme.palette.successSoft, Theme.palette.goldSoft, Theme.colors.primary]
                        Rectangle {
                            required property color modelData
                            width: 26; height: 26; radius: 6
                            color: modelData
                            border.width: 1
                            border.color: Theme.colors.outlineVariant
                        }
                    }
                }
            }
        }

        // Room for the popups, which are opened in place by the test.
        Row {
            spacing: 16
            Item { id: dialogSlot; width: 300; height: 190 }
            Item { id: menuSlot; width: 180; height: 190 }
            Item { id: sheetSlot; width: 220; height: 190 }
        }
    }

    AppDialog {
        id: dialog
        objectName: "dialog"
        parent: dialogSlot
        x: 0
        y: 0
        width: 300
        modal: false
        dim: false
        closePolicy: AppDialog.NoAutoClose
        title: "Break over 休息结束"
        standardButtons: AppDialog.Ok | AppDialog.Cancel
        AppText { width: 250; wrapMode: Text.Wrap; text: "Start the next tomato? 开始下一个番茄？" }
    }
    AppMenu {
        id: menu
        parent: menuSlot
        x: 0
        y: 0
        modal: false
        dim: false
        closePolicy: AppMenu.NoAutoClose
        AppMenuItem { text: "Edit 编辑" }
        AppMenuItem { text: "Add sub-todo 添加小土豆" }
        AppMenuItem { text: "Delete 删除" }
    }
    AppBottomSheet {
        id: sheet
        parent: sheetSlot
        height: 150
        modal: false
        dim: false
        closePolicy: AppBottomSheet.NoAutoClose
        Column {
            spacing: 8
            AppText { textStyle: Theme.text.titleMedium; text: "Harvest 收获" }
            AppText { text: "Bottom sheet 底部面板" }
        }
    }

    function openPopups() {
        dialog.open();
        menu.open();
        sheet.open();
    }
}
