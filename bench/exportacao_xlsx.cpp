// XLSX de 100.000 linhas × 10 colunas: a nossa escrita contra a libxlsxwriter (modo padrão e
// modo de memória constante) e contra o modo write-only do openpyxl. Cada escritor roda num
// processo filho, para que o pico de memória seja o dele; no fim, as razões de tempo.
// A libxlsxwriter recebe os números já convertidos em double (vantagem para ela); nós
// recebemos os textos como a página os manda e os convertemos.
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/medida_processo.hpp"
#include "core/services/exportacao/exportacao_service.hpp"

using namespace quelta;
using namespace quelta::exportacao;

namespace {

constexpr int LINHAS = 100000;
// The order here fixes the order of the cells in each row built by entrada(), and the second field
// names the type of each column.
const std::vector<Coluna> COLUNAS = {
    {"Cliente", "texto"},   {"Documento", "texto"}, {"Cidade", "texto"}, {"Vencimento", "data"},
    {"Valor", "moeda"},     {"Pago", "moeda"},      {"Parcela", "inteiro"},
    {"Peso", "decimal"},    {"Juros", "percentual"}, {"Situação", "texto"}};

// Both vectors have one entry per row, in the same order. Each entry of num holds Valor, Pago,
// Parcela, Peso and Juros, which are columns 4 to 8.
struct Entrada {
  std::vector<Linha> linhas;            // o que a página manda
  std::vector<std::vector<double>> num; // os números já convertidos, para a libxlsxwriter
};

std::string dinheiro(long centavos) {
  std::string i = std::to_string(centavos / 100), g;
  for (size_t k = 0; k < i.size(); ++k) {
    // A dot goes in where the digits still to come are a multiple of three; testing k avoids one
    // at the start. 123456789 cents has the integer part "1234567", takes dots before k = 1 and k
    // = 4 and becomes "R$ 1.234.567,89". Expects a value that is not negative.
    if (k && (i.size() - k) % 3 == 0) g.push_back('.');
    g.push_back(i[k]);
  }
  char c[8];
  std::snprintf(c, sizeof c, ",%02ld", centavos % 100);
  return "R$ " + g + c;
}

const Entrada& entrada() {
  // Built once in the parent process. The benchmarks that use it call entrada() before creating
  // the child, which inherits it ready and does not spend measured time building it.
  static Entrada e = [] {
    Entrada e;
    e.linhas.reserve(LINHAS);
    const char* cidades[] = {"São Paulo", "Rio de Janeiro", "Belo Horizonte", "Curitiba", "Recife"};
    const char* situacoes[] = {"Aberto", "Pago", "PagoParcial", "Vencido"};
    for (int i = 0; i < LINHAS; ++i) {
      // Cents vary from 1,000 to at most 10,000,999, and the paid part is a third with the
      // remainder dropped: i = 0 gives 1000 and 333, written "R$ 10,00" and "R$ 3,33".
      long v = 1000 + (i * 7919L) % 10000000, p = v / 3;
      char doc[32], data[16], peso[32], juros[16];
      std::snprintf(doc, sizeof doc, "%03d.%03d.%03d-%02d", i % 1000, (i / 7) % 1000, (i / 13) % 1000, i % 97);
      // Days stop at 28, so every day and month pair is a real date.
      std::snprintf(data, sizeof data, "%02d/%02d/2026", 1 + i % 28, 1 + i % 12);
      std::snprintf(peso, sizeof peso, "%d,%03d", i % 5000, i % 1000);
      // The last %% writes the percent sign: i = 9 gives "9,2%", because 9 % 7 is 2.
      std::snprintf(juros, sizeof juros, "%d,%d%%", i % 10, i % 7);
      e.linhas.push_back({"Cliente número " + std::to_string(i), std::string(doc),
                          std::string(cidades[i % 5]), std::string(data), dinheiro(v), dinheiro(p),
                          std::to_string(1 + i % 12), std::string(peso), std::string(juros),
                          std::string(situacoes[i % 4])});
      // Must repeat the formulas of the texts above so that both writers store the same numbers: i
      // = 1234 is "1234,234" there and 1234.234 here.
      e.num.push_back({v / 100.0, p / 100.0, double(1 + i % 12), (i % 5000) + (i % 1000) / 1000.0,
                       (i % 10) + (i % 7) / 10.0});
    }
    return e;
  }();
  return e;
}

// Filled by registrar() as each benchmark ends and read by main for the ratios.
std::map<std::string, bench_apoio::Medida> medidas;

void registrar(benchmark::State& estado, const std::string& nome, bench_apoio::Medida m) {
  if (!m.ok) estado.SkipWithError("o processo filho falhou");
  // Hands the library the time measured for the child. This works together with UseManualTime in
  // the registrations; without it the parent's own clock would be reported.
  estado.SetIterationTime(m.segundos);
  estado.counters["pico_MB"] = m.pico_mb;
  medidas[nome] = m;
}

void BM_Quelta(benchmark::State& estado) {
  // Taken before the loop so that the rows exist when the child is created.
  const Entrada& e = entrada();
  for (auto _ : estado) {
    registrar(estado, "quelta", bench_apoio::em_processo_filho([&] {
      std::string b = para_xlsx("Contas a Receber", COLUNAS, e.linhas);
      std::ofstream("/tmp/bench_quelta.xlsx", std::ios::binary) << b;
    }));
  }
}

void libxlsxwriter(bool memoria_constante) {
  const Entrada& e = entrada();
  lxw_workbook_options op = {};
  // In this mode the library writes out each row when the next one begins and keeps only the
  // current one, so cells must be written in row order, as the loop below does.
  op.constant_memory = memoria_constante ? LXW_TRUE : LXW_FALSE;
  lxw_workbook* wb = workbook_new_opt("/tmp/bench_lxw.xlsx", &op);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Contas a Receber");
  lxw_format* cab = workbook_add_format(wb);
  format_set_bold(cab);
  format_set_font_color(cab, LXW_COLOR_WHITE);
  format_set_bg_color(cab, 0x1E3A5F);
  lxw_format* moeda = workbook_add_format(wb);
  format_set_num_format(moeda, "\"R$\"\\ #,##0.00");
  lxw_format* dec = workbook_add_format(wb);
  format_set_num_format(dec, "#,##0.000");
  for (int j = 0; j < 10; ++j) {
    // Widths are set before the first cell because constant memory mode needs them ahead of the
    // data.
    worksheet_set_column(ws, j, j, 20, nullptr);
    worksheet_write_string(ws, 0, j, COLUNAS[j].rotulo.c_str(), cab);
  }
  for (int i = 0; i < LINHAS; ++i) {
    const Linha& l = e.linhas[i];
    const auto& n = e.num[i];
    // The arrow needs a filled cell, and entrada() fills all ten in every row. Row i goes to i + 1
    // because row 0 holds the header.
    worksheet_write_string(ws, i + 1, 0, l[0]->c_str(), nullptr);
    worksheet_write_string(ws, i + 1, 1, l[1]->c_str(), nullptr);
    worksheet_write_string(ws, i + 1, 2, l[2]->c_str(), nullptr);
    worksheet_write_string(ws, i + 1, 3, l[3]->c_str(), nullptr);
    // Index 0 of num is column 4, so the column is always the index plus 4.
    worksheet_write_number(ws, i + 1, 4, n[0], moeda);
    worksheet_write_number(ws, i + 1, 5, n[1], moeda);
    worksheet_write_number(ws, i + 1, 6, n[2], nullptr);
    worksheet_write_number(ws, i + 1, 7, n[3], dec);
    worksheet_write_number(ws, i + 1, 8, n[4], dec);
    worksheet_write_string(ws, i + 1, 9, l[9]->c_str(), nullptr);
  }
  // Bounds are inclusive: row 0 is the header and row LINHAS the last one with data.
  worksheet_autofilter(ws, 0, 0, LINHAS, 9);
  // Closing is what assembles the file, so its cost belongs to the measurement and its failure
  // matters. _exit ends the child at once with a nonzero status, without running the exit handlers
  // inherited from the parent.
  if (workbook_close(wb) != LXW_NO_ERROR) _exit(1);
}

// Referência de memória: o filho que só herda a entrada (o pico dos outros filhos inclui isto).
void BM_SoAEntrada(benchmark::State& estado) {
  entrada();
  for (auto _ : estado) registrar(estado, "so_a_entrada", bench_apoio::em_processo_filho([] {}));
}

void BM_Libxlsxwriter(benchmark::State& estado) {
  entrada();
  for (auto _ : estado)
    registrar(estado, "libxlsxwriter", bench_apoio::em_processo_filho([] { libxlsxwriter(false); }));
}

void BM_LibxlsxwriterMemoriaConstante(benchmark::State& estado) {
  entrada();
  for (auto _ : estado)
    registrar(estado, "libxlsxwriter_memoria_constante",
              bench_apoio::em_processo_filho([] { libxlsxwriter(true); }));
}

// openpyxl write-only: o script monta as linhas (a mesma forma dos dados) e grava.
void BM_OpenpyxlWriteOnly(benchmark::State& estado) {
  // The raw string passes both backslashes to Python, whose own literal turns them into one,
  // giving the same currency format as the C++ side. The 100000 in the loop is written out and
  // must follow LINHAS. For these positive values // 3 drops the remainder just like the C++
  // division.
  const char* script = R"py(
import openpyxl
from openpyxl.cell import WriteOnlyCell
cid = ["São Paulo", "Rio de Janeiro", "Belo Horizonte", "Curitiba", "Recife"]
sit = ["Aberto", "Pago", "PagoParcial", "Vencido"]
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("Contas a Receber")
ws.append(["Cliente", "Documento", "Cidade", "Vencimento", "Valor", "Pago", "Parcela", "Peso", "Juros", "Situação"])
for i in range(100000):
    v = 1000 + (i * 7919) % 10000000
    p = v // 3
    a = WriteOnlyCell(ws, v / 100); a.number_format = '"R$"\\ #,##0.00'
    b = WriteOnlyCell(ws, p / 100); b.number_format = '"R$"\\ #,##0.00'
    c = WriteOnlyCell(ws, (i % 5000) + (i % 1000) / 1000); c.number_format = '#,##0.000'
    d = WriteOnlyCell(ws, (i % 10) + (i % 7) / 10); d.number_format = '#,##0.000'
    ws.append(["Cliente número %d" % i, "%03d.%03d.%03d-%02d" % (i % 1000, (i // 7) % 1000, (i // 13) % 1000, i % 97),
               cid[i % 5], "%02d/%02d/2026" % (1 + i % 28, 1 + i % 12), a, b, 1 + i % 12, c, d, sit[i % 4]])
wb.save("/tmp/bench_openpyxl.xlsx")
)py";
  for (auto _ : estado) {
    registrar(estado, "openpyxl", bench_apoio::em_processo_filho([&] {
      // execl replaces the child with the interpreter and returns only when it cannot start, in
      // which case the next line ends the child with an error. Starting Python and importing
      // openpyxl happen inside the child.
      execl("/usr/bin/python3", "python3", "-c", script, (char*)nullptr);
      _exit(1);
    }));
  }
}

}  // namespace

// One iteration each, since a child writes the whole workbook in a single pass.
BENCHMARK(BM_SoAEntrada)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quelta)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxlsxwriter)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibxlsxwriterMemoriaConstante)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenpyxlWriteOnly)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  auto q = medidas.find("quelta");
  // Without our own measurement there is no numerator for the ratios, so the summary is skipped
  // when a filter left it out.
  if (q != medidas.end()) {
    std::printf("\nXLSX %d linhas x 10 colunas (tempo; pico de memória do processo):\n", LINHAS);
    for (const auto& [nome, m] : medidas) {
      // The reference child writes nothing, so only its memory is shown and no time ratio is
      // worked out.
      if (nome == "so_a_entrada") {
        std::printf("  %-34s %7.1f MB (a entrada herdada pelos filhos do mesmo programa)\n",
                    nome.c_str(), m.pico_mb);
        continue;
      }
      // Below 1 means our writer was faster: 500 ms against 1000 ms prints 0.50. Our own row
      // always compares with itself.
      std::printf("  %-34s %8.0f ms  %7.1f MB  razão tempo nosso/%s = %.2f\n", nome.c_str(),
                  m.segundos * 1000, m.pico_mb, nome.c_str(), q->second.segundos / m.segundos);
    }
    for (const char* f : {"/tmp/bench_quelta.xlsx", "/tmp/bench_lxw.xlsx", "/tmp/bench_openpyxl.xlsx"}) {
      // Opening at the end makes tellg() return the file size. A file that could not be opened
      // prints 0.0.
      std::ifstream a(f, std::ios::binary | std::ios::ate);
      std::printf("  %-34s %8.1f MB\n", f, a ? static_cast<double>(a.tellg()) / 1e6 : 0.0);
    }
  }
  benchmark::Shutdown();
}
