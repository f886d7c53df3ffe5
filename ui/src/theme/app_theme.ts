// The page's one light theme. Its colours are also published as CSS variables
// (--mui-palette-*), so the style sheet and the browser tests can read them.
import { createTheme } from '@mui/material/styles';

export const FONT_FAMILY = '"Noto Sans SC", "PingFang SC", "Microsoft YaHei", system-ui, sans-serif';

export const AppTheme = createTheme({
  cssVariables: true,
  palette: {
    mode: 'light',
    primary: { main: '#5478FF' },
    background: { default: '#f7f8fb', paper: '#ffffff' },
    text: { primary: '#202a35', secondary: '#65717f' },
    divider: '#e8ecf0',
  },
  typography: {
    fontFamily: FONT_FAMILY,
    fontSize: 15,
    button: { textTransform: 'none', fontWeight: 600 },
  },
  shape: { borderRadius: 8 },
  components: {
    MuiButton: {
      defaultProps: { disableElevation: true },
      styleOverrides: { root: { minHeight: 38 } },
    },
    MuiTextField: { defaultProps: { size: 'small', fullWidth: true } },
    MuiDialog: {
      defaultProps: { fullWidth: true },
      styleOverrides: { paper: { backgroundImage: 'none' } },
    },
    MuiDialogTitle: {
      styleOverrides: { root: { padding: '20px 24px 12px', fontSize: 20, lineHeight: '28px', fontWeight: 650 } },
    },
    MuiDialogContent: {
      styleOverrides: {
        root: {
          fontSize: 16,
          lineHeight: 1.55,
          overflowWrap: 'anywhere',
          '& .MuiAlert-root': { alignItems: 'center' },
          '& .MuiAlert-message': { textAlign: 'start', overflowWrap: 'anywhere' },
        },
      },
    },
    MuiDialogActions: {
      styleOverrides: {
        root: { padding: '12px 24px 20px', gap: 8, '& > :not(style) ~ :not(style)': { marginLeft: 0 } },
      },
    },
    MuiMenuItem: {
      styleOverrides: { root: { columnGap: 8, minHeight: 36, fontSize: 16, lineHeight: '24px' } },
    },
    MuiChip: { styleOverrides: { root: { height: 25, fontSize: 14 } } },
    MuiTableCell: {
      styleOverrides: {
        root: { borderColor: '#edf0f3', padding: '15px 18px' },
        head: { color: '#65717f', fontSize: 14, backgroundColor: '#fafbfc' },
      },
    },
  },
});
