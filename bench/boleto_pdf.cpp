// 1.000 páginas de boleto: a nossa escrita (desenho da página, QR Pix e montagem do PDF) contra a
// libharu desenhando a mesma página. A libharu recebe a página já desenhada, como lista de
// operações tirada do nosso próprio fluxo (texto, linha, retângulo, cor, traço, matriz do QR):
// ela não mede, não corta e não codifica o QR, só escreve (vantagem para ela). Cada escritor roda
// num processo filho, com o pico de memória dele; no fim, a razão de tempo.
#include <benchmark/benchmark.h>
#include <hpdf.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/medida_processo.hpp"
#include "core/boleto/nucleo.hpp"
#include "core/boleto/pdf.hpp"

using namespace quelta;
using namespace quelta::boleto;

namespace {

// Times the writing of a thousand boleto pages by the project's PDF writer and by libharu, each in
// a child process. The parent builds the boletos once and, for libharu, turns each page's content
// stream into a list of Op that com_libharu replays call by call. Times and peak memory come back
// through registrar into medidas, while file sizes are taken from an extra run in the parent. main
// joins the two maps by writer name and prints the ratio.
constexpr int PAGINAS = 1000;

std::vector<DadosBoleto> lote() {
  std::vector<DadosBoleto> v;
  for (int i = 0; i < PAGINAS; ++i) {
    DadosBoleto d;
    d.banco_codigo = "341";
    d.banco_nome = "Itaú";
    // The amount in the barcode and the one in d.valor come from the same expression and must
    // change together. The 25-digit free field is constant, so the barcodes differ through the
    // amount, from 150 to 1149.
    d.codigo_barras = montar_codigo_barras("341", Data(2026, 3, 10), Decimal::de_inteiro(150 + i),
                                           "1090000000160057123457000");
    d.linha_digitavel = linha_digitavel(d.codigo_barras);
    d.vencimento = Data(2026, 3, 10);
    d.valor = Decimal::de_inteiro(150 + i);
    d.nosso_numero = "109/" + std::to_string(10000000 + i);
    d.agencia_codigo = "0057/12345-7";
    d.carteira = "109";
    d.numero_documento = "NF " + std::to_string(i);
    d.data_documento = Data(2026, 2, 28);
    d.data_processamento = Data(2026, 2, 28);
    d.beneficiario = "Oficina Mecânica Centro Ltda";
    d.beneficiario_documento = "12.345.678/0001-95";
    d.pagador = "Cliente número " + std::to_string(i);
    d.pagador_documento = "123.456.789-09";
    d.pagador_endereco = "Rua das Acácias, 45 - São Paulo/SP";
    d.instrucoes = {"Não receber após 30 dias do vencimento.", "Multa de 2% após o vencimento.",
                    "Juros de 1% ao mês."};
    // The suffix runs from 1000 to 1999, so each page has a different payload of the same length
    // and the QR work does not depend on the page number.
    d.pix_payload =
        "00020101021226900014br.gov.bcb.pix2568qrcodes-pix.exemplo.com.br/v2/cobv/"
        "9d36b84fc70b478fb95c12729b90ca25520400005303986540515000.005802BR5913QUELTA ZIVOZO"
        "6009SAO PAULO62070503***6304" + std::to_string(1000 + i);
    v.push_back(std::move(d));
  }
  return v;
}

// Uma operação de desenho lida do nosso fluxo.
struct Op {
  enum Tipo { TEXTO, LINHA, RETANGULO, COR, TRACEJADA, MATRIZ, FIM_MATRIZ } tipo;
  // The meaning of the numbers depends on tipo. Text uses a for size and b, c for position; a line
  // goes from a, b to c, d with width e; a rectangle is x, y, width and height; a colour is a, b,
  // c; a dashed line goes from a to c at height b; a matrix holds the scales in a, b and the shift
  // in c, d.
  double a = 0, b = 0, c = 0, d = 0, e = 0;
  bool negrito = false;
  std::string texto;
};

// Relies on the stream having one complete operation per line, recognised by its beginning or its
// ending.
std::vector<Op> operacoes(const std::string& fluxo) {
  std::vector<Op> ops;
  std::istringstream in(fluxo);
  std::string l;
  while (std::getline(in, l)) {
    Op o{};
    if (l.rfind("BT ", 0) == 0) {
      o.tipo = Op::TEXTO;
      o.negrito = l.compare(3, 3, "/F2") == 0;
      // Offset 7 skips "BT /F2 ", so reading starts at the font size.
      std::sscanf(l.c_str() + 7, "%lf Tf %lf %lf Td", &o.a, &o.b, &o.c);
      // The text runs from the first parenthesis to the last ") Tj", so parentheses inside it do
      // not cut it short.
      size_t ini = l.find('(') + 1, fim = l.rfind(") Tj");
      for (size_t k = ini; k < fim; ++k) {
        // The backslash is dropped and the next byte kept as it is: a\(b becomes a(b. Octal
        // escapes would not be decoded.
        if (l[k] == '\\') ++k;
        o.texto.push_back(l[k]);
      }
    } else if (l.rfind("[3 3]", 0) == 0) {
      o.tipo = Op::TRACEJADA;
      std::sscanf(l.c_str(), "[3 3] 0 d 0.6 w %lf %lf m %lf", &o.a, &o.b, &o.c);
    } else if (l.size() > 3 && l.compare(l.size() - 3, 3, " rg") == 0) {
      o.tipo = Op::COR;
      std::sscanf(l.c_str(), "%lf %lf %lf", &o.a, &o.b, &o.c);
    } else if (l.size() > 4 && l.compare(l.size() - 4, 4, "re f") == 0) {
      o.tipo = Op::RETANGULO;
      std::sscanf(l.c_str(), "%lf %lf %lf %lf", &o.a, &o.b, &o.c, &o.d);
    } else if (l.size() > 3 && l.compare(l.size() - 3, 3, "l S") == 0) {
      o.tipo = Op::LINHA;
      std::sscanf(l.c_str(), "%lf w %lf %lf m %lf %lf", &o.e, &o.a, &o.b, &o.c, &o.d);
    } else if (l.rfind("q ", 0) == 0) {
      o.tipo = Op::MATRIZ;
      std::sscanf(l.c_str(), "q %lf 0 0 %lf %lf %lf cm", &o.a, &o.b, &o.c, &o.d);
    } else if (l == "Q") {
      o.tipo = Op::FIM_MATRIZ;
    } else {
      std::fprintf(stderr, "operação desconhecida: %s\n", l.c_str());
      // Stopping here keeps a new kind of operation in our stream from being left out of libharu's
      // pages, which would make it look faster than it is.
      std::abort();
    }
    ops.push_back(std::move(o));
  }
  return ops;
}

// Any libharu error ends the current process at once, which is why com_libharu checks no return
// value.
void erro_hpdf(HPDF_STATUS, HPDF_STATUS, void*) { _exit(2); }

std::string com_libharu(const std::vector<std::vector<Op>>& paginas) {
  HPDF_Doc pdf = HPDF_New(erro_hpdf, nullptr);
  HPDF_Font f1 = HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding");
  HPDF_Font f2 = HPDF_GetFont(pdf, "Helvetica-Bold", "WinAnsiEncoding");
  const HPDF_UINT16 traco[] = {3, 3};
  for (const auto& ops : paginas) {
    HPDF_Page p = HPDF_AddPage(pdf);
    HPDF_Page_SetWidth(p, LARGURA_PAGINA);
    HPDF_Page_SetHeight(p, ALTURA_PAGINA);
    for (const Op& o : ops) {
      switch (o.tipo) {
        case Op::TEXTO:
          // libharu accepts text output only between BeginText and EndText, and path drawing only
          // outside them.
          HPDF_Page_BeginText(p);
          HPDF_Page_SetFontAndSize(p, o.negrito ? f2 : f1, o.a);
          HPDF_Page_TextOut(p, o.b, o.c, o.texto.c_str());
          HPDF_Page_EndText(p);
          break;
        case Op::LINHA:
          HPDF_Page_SetLineWidth(p, o.e);
          HPDF_Page_MoveTo(p, o.a, o.b);
          HPDF_Page_LineTo(p, o.c, o.d);
          HPDF_Page_Stroke(p);
          break;
        case Op::RETANGULO:
          HPDF_Page_Rectangle(p, o.a, o.b, o.c, o.d);
          HPDF_Page_Fill(p);
          break;
        case Op::COR:
          HPDF_Page_SetRGBFill(p, o.a, o.b, o.c);
          break;
        case Op::TRACEJADA:
          HPDF_Page_SetDash(p, traco, 2, 0);
          HPDF_Page_SetLineWidth(p, 0.6);
          HPDF_Page_MoveTo(p, o.a, o.b);
          HPDF_Page_LineTo(p, o.c, o.b);
          HPDF_Page_Stroke(p);
          // The dash pattern stays in the page's graphics state, so it is cleared here or the
          // solid lines that follow would come out dashed.
          HPDF_Page_SetDash(p, nullptr, 0, 0);
          break;
        case Op::MATRIZ:
          // Saving the state before applying the matrix lets FIM_MATRIZ undo it. The rectangles in
          // between are drawn in the scaled coordinates, so the two operations must come in pairs.
          HPDF_Page_GSave(p);
          HPDF_Page_Concat(p, o.a, 0, 0, o.b, o.c, o.d);
          break;
        case Op::FIM_MATRIZ:
          HPDF_Page_GRestore(p);
          break;
      }
    }
  }
  HPDF_SaveToStream(pdf);
  HPDF_UINT32 n = HPDF_GetStreamSize(pdf);
  std::string bytes(n, '\0');
  // n goes in as the buffer capacity and comes back as the number of bytes read, hence the resize.
  // The copy is finished before HPDF_Free releases the document and its stream.
  HPDF_ReadFromStream(pdf, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &n);
  bytes.resize(n);
  HPDF_Free(pdf);
  return bytes;
}

std::map<std::string, bench_apoio::Medida> medidas;
std::map<std::string, size_t> tamanhos;

void registrar(benchmark::State& estado, const std::string& nome, bench_apoio::Medida m) {
  if (!m.ok) estado.SkipWithError("o processo filho falhou");
  estado.SetIterationTime(m.segundos);
  estado.counters["pico_MB"] = m.pico_mb;
  medidas[nome] = m;
}

const std::vector<DadosBoleto>& dados() {
  static std::vector<DadosBoleto> d = lote();
  return d;
}

void BM_Quelta(benchmark::State& estado) {
  const auto& d = dados();
  // The size is taken in the parent because what a child process writes to its own memory does not
  // reach this map. This run is outside the measured time.
  tamanhos["quelta"] = gerar_varios(d).size();
  for (auto _ : estado)
    registrar(estado, "quelta", bench_apoio::em_processo_filho([&] {
      std::string pdf = gerar_varios(d);
      if (pdf.size() < 1000) _exit(1);
    }));
}

void BM_Libharu(benchmark::State& estado) {
  std::vector<std::vector<Op>> paginas;
  // Drawing and parsing the pages happens here, before the child starts, so its time covers only
  // libharu's calls.
  for (const auto& d : dados()) paginas.push_back(operacoes(detail::conteudo_pagina(d)));
  tamanhos["libharu"] = com_libharu(paginas).size();
  for (auto _ : estado)
    registrar(estado, "libharu", bench_apoio::em_processo_filho([&] {
      std::string pdf = com_libharu(paginas);
      if (pdf.size() < 1000) _exit(1);
    }));
}

}  // namespace

// One iteration is one child process writing the whole batch, and the time reported is the one
// registrar passes on.
BENCHMARK(BM_Quelta)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libharu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  auto q = medidas.find("quelta"), h = medidas.find("libharu");
  // The table needs both writers, so a filter that leaves one out suppresses it. A ratio below 1
  // means our writer took less time.
  if (q != medidas.end() && h != medidas.end()) {
    std::printf("\n%d páginas de boleto com QR Pix:\n", PAGINAS);
    for (const auto& [nome, m] : medidas)
      std::printf("  %-10s %8.1f ms  pico %6.1f MB  arquivo %6.1f MB\n", nome.c_str(),
                  m.segundos * 1000, m.pico_mb, tamanhos[nome] / 1e6);
    std::printf("  razão tempo nosso/libharu = %.2f\n", q->second.segundos / h->second.segundos);
  }
  benchmark::Shutdown();
}
