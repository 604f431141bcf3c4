// Exportação de listagens. Juízes de fora: openpyxl (em /usr/bin/python3) abre a pasta de
// trabalho e devolve títulos, números, formatos, larguras e o autofiltro; o zipfile do Python
// lista as partes do pacote; qpdf, pdfinfo, pdffonts e pdftotext leem o PDF da tabela.
#include "core/services/exportacao/exportacao_service.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/apoio/juizes_pdf.hpp"
#include "tests/apoio/processo.hpp"

namespace quelta::exportacao {
namespace {

using nlohmann::json;

// Lê a pasta de trabalho com openpyxl e devolve o que interessa como JSON.
json ler_xlsx(const std::string& bytes) {
  // The temporary file has to outlive the Python call below, which opens it by path, so it stays a
  // named local until the function returns.
  apoio::ArquivoTemporario a(bytes, ".xlsx");
  // The script prints one JSON object. Cells whose value is None are left out, so an empty cell
  // and a missing one look the same to the tests. The Python type name goes along because the JSON
  // comparison in C++ treats 10 and 10.0 as equal and could not tell them apart.
  const std::string script = R"py(
import json, sys, zipfile, openpyxl
caminho = sys.argv[1]
partes = zipfile.ZipFile(caminho).namelist()
wb = openpyxl.load_workbook(caminho)
ws = wb.worksheets[0]
celulas = []
for linha in ws.iter_rows():
    for c in linha:
        if c.value is None: continue
        celulas.append({"ref": c.coordinate, "valor": c.value, "tipo": type(c.value).__name__,
                        "formato": c.number_format, "negrito": bool(c.font.b)})
larguras = {k: v.width for k, v in ws.column_dimensions.items()}
print(json.dumps({"partes": partes, "planilhas": wb.sheetnames, "celulas": celulas,
                  "larguras": larguras, "filtro": ws.auto_filter.ref}))
)py";
  int status = 0;
  // With stderr joined to stdout, a Python traceback lands in the output and shows up in the
  // failure message of the status check.
  std::string saida = apoio::executar("/usr/bin/python3 -c " + apoio::aspas_shell(script) + " " +
                                          apoio::aspas_shell(a.caminho()) + " 2>&1",
                                      &status);
  EXPECT_EQ(status, 0) << saida;
  // Parsing with exceptions turned off gives a discarded value on bad output instead of throwing.
  // Callers therefore assert is_object() before they read a key.
  return json::parse(saida, nullptr, false);
}

// Returns the bytes of one package part as stored, through the binary stdout. The tests use it
// where openpyxl would hide the XML escaping by decoding it.
std::string parte_do_zip(const std::string& bytes, const std::string& parte) {
  apoio::ArquivoTemporario a(bytes, ".xlsx");
  return apoio::executar("/usr/bin/python3 -c " +
                         apoio::aspas_shell("import sys,zipfile;sys.stdout.buffer.write("
                                            "zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))") +
                         " " + apoio::aspas_shell(a.caminho()) + " " + apoio::aspas_shell(parte));
}

// The pointer aims inside j, so it is valid only while j lives unchanged. A null result means the
// sheet has no such cell, which is itself something the tests check. The key "celulas" must exist,
// since indexing a const json does not create it.
const json* celula(const json& j, const std::string& ref) {
  for (const auto& c : j["celulas"])
    if (c["ref"] == ref) return &c;
  return nullptr;
}

// Six columns, A to F, cover five kinds. The second text column, F, is there to receive values
// that look like money or numbers and must still stay text.
const std::vector<Coluna> COLUNAS = {
    {"Cliente", "texto"}, {"Valor", "moeda"}, {"Taxa", "percentual"},
    {"Peso", "decimal"},  {"Qtd", "inteiro"}, {"Código", "texto"}};

// Accepted forms have a comma for decimals, dots between groups of three digits, the minus sign
// before "R$", and an optional "%". "1.5", "1.23" and "1.2345" are refused because the dot does
// not close a group of three; "1234.567" because the first group has four digits. "12 %" gives 12,
// not 0.12.
TEST(Exportacao, LeNumerosFormatados) {
  struct Caso {
    const char* texto;
    // An empty optional marks a text that must be refused. Otherwise this is the plain decimal
    // form, compared as Decimal so that no binary rounding enters.
    std::optional<const char*> numero;
  } casos[] = {
      {"R$ 1.234,56", "1234.56"}, {"-R$ 5,00", "-5.00"},   {"1.234.567,8", "1234567.8"},
      {"12,5%", "12.5"},          {" 42 ", "42"},           {"R$\xC2\xA0" "1.234,56", "1234.56"},
      {"1234", "1234"},           {"12 %", "12"},           {"0,5", "0.5"},
      {"1.5", std::nullopt},      {"R$1234,00", std::nullopt}, {"R$ -5,00", std::nullopt},
      {"12 kg", std::nullopt},    {"", std::nullopt},       {"1.23", std::nullopt},
      {"1.2345", std::nullopt},   {"1234.567", std::nullopt}, {"1,", std::nullopt},
      {"--1", std::nullopt},      {"abc", std::nullopt}};
  for (const auto& c : casos) {
    auto n = numero_de(c.texto);
    if (c.numero) {
      // ASSERT leaves the test at once, so the next line does not dereference an empty optional.
      ASSERT_TRUE(n) << c.texto;
      EXPECT_EQ(*n, Decimal::de_texto(*c.numero)) << c.texto;
    } else {
      EXPECT_FALSE(n) << c.texto;
    }
  }
}

TEST(Exportacao, NomeDeArquivo) {
  // Year, month, day, hour and minute are fixed, which makes the suffix 20260805-1432 predictable.
  const Momento m{2026, 8, 5, 14, 32};
  // Letters are lowercased, accented ones included. Runs of spaces, underscores and hyphens turn
  // into one hyphen, and those at the ends go. Other punctuation is dropped without a hyphen, so
  // "Vendas/2026__Março" gives "vendas2026-março" and the path in the last case loses its dots and
  // slashes. When nothing is left, the name falls back to "listagem".
  const std::pair<const char*, const char*> casos[] = {
      {"Contas a Pagar", "contas-a-pagar-20260805-1432.csv"},
      {"", "listagem-20260805-1432.csv"},
      {"!!!", "listagem-20260805-1432.csv"},
      {"  Relatório: Vendas/2026__Março ", "relatório-vendas2026-março-20260805-1432.csv"},
      {"-Ação-", "ação-20260805-1432.csv"},
      {"../../etc/passwd", "etcpasswd-20260805-1432.csv"}};
  for (auto [titulo, nome] : casos) EXPECT_EQ(nome_de_arquivo(titulo, "csv", m), nome) << titulo;
}

TEST(Exportacao, Csv) {
  // Texts starting with "=", "+", "-", "@" or a tab get a leading apostrophe, so that a
  // spreadsheet does not run them as formulas, unless they read as a number. Thus "-12", "+3,5"
  // and "-R$ 5,00" pass untouched, while "+55 11 9999-0000" and a lone "-" are prefixed. "-1.5"
  // also passes, although numero_de refuses "1.5", so the two rules are not interchangeable.
  std::vector<Linha> linhas = {
      {"Ana; Maria", "R$ 1,00", "aspas \"x\"", "linha\nnova", std::nullopt, "fim"},
      {"=HYPERLINK(\"http://x\")", "-R$ 5,00", "+55 11 9999-0000", "@SUM(A1)", "-12", "-"},
      {"+5511999", "-1.5"},
      {"+3,5", "\tcmd", "normal"}};
  const std::string csv = para_csv(COLUNAS, linhas);
  // The whole output is compared byte by byte: UTF-8 mark, semicolons, CRLF after each row. The
  // apostrophe is added before quoting, so it sits inside the quotes. An absent value leaves an
  // empty field, and a short row is not padded to six fields.
  EXPECT_EQ(csv,
            "\xEF\xBB\xBF"
            "Cliente;Valor;Taxa;Peso;Qtd;Código\r\n"
            "\"Ana; Maria\";R$ 1,00;\"aspas \"\"x\"\"\";\"linha\nnova\";;fim\r\n"
            "\"'=HYPERLINK(\"\"http://x\"\")\";-R$ 5,00;'+55 11 9999-0000;'@SUM(A1);-12;'-\r\n"
            "+5511999;-1.5\r\n"
            "+3,5;\"'\tcmd\";normal\r\n");
}

TEST(Exportacao, XlsxQueOOpenpyxlLe) {
  // The header takes row 1 of the sheet, so linhas[0] is read back at row 2 and the last one at
  // row 6. The rows mix valid numbers, texts that are not numbers, absent values, and rows shorter
  // and longer than the header.
  std::vector<Linha> linhas = {
      {"Ana", "R$ 1.234,56", "12,5%", "1.234.567,8", "10", "R$ 1,00"},
      {"Bruno", "-R$ 5,00", "1.5", "R$1234,00", "abc", "007"},
      {std::string(100, 'x'), std::nullopt, "", "0,125", "-3", "  espaço  "},
      {"curta", "R$ 2,00", "1%", "2", "4", "5", "além das colunas"},
      {"só uma"}};
  const std::string xlsx = para_xlsx("Entradas/Saídas", COLUNAS, linhas);
  json j = ler_xlsx(xlsx);
  ASSERT_TRUE(j.is_object());
  // The order of the parts counts as well, because namelist() follows the order of the package.
  EXPECT_EQ(j["partes"], json({"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                               "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                               "xl/worksheets/sheet1.xml"}));
  EXPECT_EQ(j["planilhas"], json({"Entradas-Saídas"}));
  // One header plus five rows gives row 6. The seventh value of the fourth row does not stretch
  // the range to G.
  EXPECT_EQ(j["filtro"], "A1:F6");

  // A value becomes a number only if its column is numeric and numero_de can read it; otherwise
  // the original text is kept with the General format. Percentages keep their face value, so
  // "12,5%" is stored as 12.5 under a plain decimal format, not as 0.125 under a percent one.
  struct Esperado {
    const char* ref;
    json valor;
    const char* tipo;
    const char* formato;
  } esperados[] = {
      {"A1", "Cliente", "str", "General"},
      {"F1", "Código", "str", "General"},
      {"B2", 1234.56, "float", "\"R$\"\\ #,##0.00"},
      {"C2", 12.5, "float", "#,##0.000"},
      {"D2", 1234567.8, "float", "#,##0.000"},
      {"E2", 10.0, "float", "General"},
      {"F2", "R$ 1,00", "str", "General"},   // coluna de texto: fica texto
      {"B3", -5.0, "float", "\"R$\"\\ #,##0.00"},
      {"C3", "1.5", "str", "General"},
      {"D3", "R$1234,00", "str", "General"},
      {"E3", "abc", "str", "General"},
      {"F3", "007", "str", "General"},
      {"D4", 0.125, "float", "#,##0.000"},
      {"E4", -3.0, "float", "General"},
      {"F4", "  espaço  ", "str", "General"},
  };
  for (const auto& e : esperados) {
    const json* c = celula(j, e.ref);
    // Stops the test before the null pointer would be dereferenced below.
    ASSERT_TRUE(c) << e.ref;
    EXPECT_EQ((*c)["valor"], e.valor) << e.ref;
    EXPECT_EQ((*c)["tipo"], e.tipo) << e.ref;
    EXPECT_EQ((*c)["formato"], e.formato) << e.ref;
  }
  EXPECT_TRUE((*celula(j, "A1"))["negrito"].get<bool>());
  EXPECT_EQ(celula(j, "B4"), nullptr);  // ausente: sem célula
  EXPECT_EQ(celula(j, "G5"), nullptr);  // além das colunas: descartado
  EXPECT_EQ((*celula(j, "A6"))["valor"], "só uma");
  // Larguras: maior texto + 2, entre 10 e 60.
  EXPECT_EQ(j["larguras"]["A"], 60.0);
  EXPECT_EQ(j["larguras"]["B"], 13.0);  // "R$ 1.234,56" = 11
  // The longest text in this column has three characters, which asks for 5 and is raised to the
  // floor of 10.
  EXPECT_EQ(j["larguras"]["E"], 10.0);

  // The raw XML shows that the quotes of the money format are escaped inside the attribute, which
  // openpyxl would have decoded already.
  const std::string estilos = parte_do_zip(xlsx, "xl/styles.xml");
  EXPECT_NE(estilos.find("formatCode=\"&quot;R$&quot;\\ #,##0.00\""), std::string::npos);
  EXPECT_NE(estilos.find("rgb=\"FF1E3A5F\""), std::string::npos);
}

TEST(Exportacao, NomeDaPlanilha) {
  // Characters that a sheet name does not allow are removed, apostrophes at the ends too, and the
  // result is cut to 31 characters, the limit of Excel. If nothing remains the name is "Listagem".
  // "&" and "<" are allowed in a name and must survive the XML escaping and come back equal.
  const std::pair<std::string, std::string> casos[] = {
      {"", "Listagem"},
      {"Relatório: vendas [2026]?*", "Relatório vendas 2026"},
      {std::string(40, 'a'), std::string(31, 'a')},
      {"[]:*?", "Listagem"},
      {"'Aspas'", "Aspas"},
      {"A & B <c>", "A & B <c>"}};
  for (const auto& [titulo, nome] : casos) {
    json j = ler_xlsx(para_xlsx(titulo, {{"X", "texto"}}, {{"1"}}));
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j["planilhas"][0], nome) << titulo;
  }
}

TEST(Exportacao, XlsxControlesEVazios) {
  // Controles vão na forma _xHHHH_ do formato; um "_x0041_" literal tem o "_" escapado.
  const std::string xlsx = para_xlsx("T", {{"A\x01", "texto"}},
                                     {{"sino\x07"}, {"_x0041_"}, {"ok & <b>"}, {"a\xFF" "b"}});
  // The package must still open even though the input carries control characters, which XML 1.0
  // does not accept in raw form.
  EXPECT_TRUE(ler_xlsx(xlsx).is_object());
  const std::string folha = parte_do_zip(xlsx, "xl/worksheets/sheet1.xml");
  EXPECT_NE(folha.find(">A_x0001_<"), std::string::npos) << folha;
  EXPECT_NE(folha.find(">sino_x0007_<"), std::string::npos);
  // 5F is the code of "_". Without this escape a reader would decode the literal "_x0041_" as the
  // letter "A".
  EXPECT_NE(folha.find(">_x005F_x0041_<"), std::string::npos);
  EXPECT_NE(folha.find(">ok &amp; &lt;b&gt;<"), std::string::npos);
  // The byte FF is not valid UTF-8 and is replaced by U+FFFD, here as its three bytes. The literal
  // is split because "b" would otherwise be read as one more hex digit.
  EXPECT_NE(folha.find("a\xEF\xBF\xBD" "b"), std::string::npos);

  // Sem colunas e sem linhas: um pacote válido, tabela vazia.
  for (const auto& [colunas, linhas] :
       {std::pair{std::vector<Coluna>{}, std::vector<Linha>{}},
        std::pair{std::vector<Coluna>{}, std::vector<Linha>{{"x"}, {}}},
        std::pair{COLUNAS, std::vector<Linha>{}}}) {
    json j = ler_xlsx(para_xlsx("Vazio", colunas, linhas));
    ASSERT_TRUE(j.is_object());
    // With no columns the filter shrinks to A1:A1, even when there are rows: their values lie
    // beyond the columns and are dropped. The cell count is therefore that of the headers alone, 0
    // or 6.
    EXPECT_EQ(j["filtro"], colunas.empty() ? "A1:A1" : "A1:F1");
    EXPECT_EQ(j["celulas"].size(), colunas.size());
  }
}

TEST(Exportacao, XlsxRecusaOQueNaoCabeNaPlanilha) {
  // A sheet holds 16384 columns, so this is one too many.
  EXPECT_THROW(para_xlsx("t", std::vector<Coluna>(16385, Coluna{"c", "texto"}), {}),
               ExportacaoError);
  // The header takes one of the 1048576 rows a sheet has, so this many data rows would need
  // 1048577.
  EXPECT_THROW(para_xlsx("t", {{"c", "texto"}}, std::vector<Linha>(1048576, Linha{})),
               ExportacaoError);
  // A última coluna e a última linha que cabem.
  json j = ler_xlsx(para_xlsx("t", std::vector<Coluna>(16384, Coluna{"c", "texto"}), {}));
  ASSERT_TRUE(j.is_object());
  // XFD is column 16384: 24 × 676 + 6 × 26 + 4.
  EXPECT_EQ(j["filtro"], "A1:XFD1");
}

TEST(Exportacao, PdfDaTabela) {
  std::vector<Linha> linhas;
  for (int i = 1; i <= 32; ++i)
    linhas.push_back({"Cliente " + std::to_string(i), "R$ " + std::to_string(i) + ",00", "1%",
                      "2", std::to_string(i), "x"});
  // Parentheses and the backslash delimit or escape strings in PDF syntax, so they must be escaped
  // to come back intact. The 300 letters force a cut in the first column.
  linhas[0][0] = "João (filial) \\ Ação " + std::string(300, 'W');
  const Momento m{2026, 8, 5, 14, 32};
  const std::string pdf = para_pdf("Contas a Receber — Março", COLUNAS, linhas, true, "", m);
  apoio::Juizo j = apoio::qpdf_check(pdf);
  EXPECT_EQ(j.status, 0) << j.saida;
  // qpdf can report a warning in its text, so the output is searched besides the status.
  EXPECT_EQ(j.saida.find("WARNING"), std::string::npos) << j.saida;
  const std::string info = apoio::pdfinfo(pdf);
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  EXPECT_NE(info.find("842 x 595 pts"), std::string::npos) << info;
  const std::string fontes = apoio::pdffonts(pdf);
  EXPECT_NE(fontes.find("Helvetica-Bold"), std::string::npos);
  // The trailing space tells the regular face from "Helvetica-Bold", which would match without it.
  EXPECT_NE(fontes.find("Helvetica "), std::string::npos);

  const std::string p1 = apoio::pdftotext(pdf, 1), p2 = apoio::pdftotext(pdf, 2);
  EXPECT_NE(p1.find("Contas a Receber — Março"), std::string::npos) << p1;
  EXPECT_NE(p1.find("32 registro(s) - emitido em 05/08/2026 14:32"), std::string::npos);
  EXPECT_NE(p1.find("João (filial) \\ Ação W"), std::string::npos) << p1;
  EXPECT_NE(p1.find("..."), std::string::npos);
  EXPECT_NE(p1.find("Pagina 1 de 2"), std::string::npos);
  EXPECT_NE(p1.find("Quelta Videro"), std::string::npos);
  // A landscape page holds 31 rows here, so the 32 rows put exactly one on the second page.
  EXPECT_NE(p1.find("Cliente 31"), std::string::npos);
  EXPECT_EQ(p1.find("Cliente 32"), std::string::npos);
  EXPECT_NE(p2.find("Cliente 32"), std::string::npos);
  EXPECT_NE(p2.find("Pagina 2 de 2"), std::string::npos);

  // Nenhuma palavra invade outra (o valor longo fica na sua coluna) nem sai da área útil.
  auto ps = apoio::palavras(pdf, 1);
  // The horizontal limits are a margin of 32 points on each side of a page 842 wide, with 0.01
  // left for rounding.
  for (size_t a = 0; a < ps.size(); ++a) {
    EXPECT_GE(ps[a].x0, 31.99) << ps[a].texto;
    EXPECT_LE(ps[a].x1, 842 - 31.99) << ps[a].texto;
    for (size_t b = a + 1; b < ps.size(); ++b) {
      // dx and dy are the width and height shared by the two boxes, negative when they are apart.
      // Words spanning 40 to 100 and 90 to 150 give dx = 10. Both must exceed their tolerance to
      // count as a collision, so boxes of neighbouring lines may touch slightly.
      double dx = std::min(ps[a].x1, ps[b].x1) - std::max(ps[a].x0, ps[b].x0);
      double dy = std::min(ps[a].y1, ps[b].y1) - std::max(ps[a].y0, ps[b].y0);
      EXPECT_FALSE(dx > 0.05 && dy > 2.0) << ps[a].texto << " x " << ps[b].texto;
    }
  }

  // Retrato: 47 linhas por página.
  std::vector<Linha> muitas(48, Linha{"a"});
  EXPECT_NE(apoio::pdfinfo(para_pdf("R", COLUNAS, muitas, false, "Rodapé")).find("Pages:           2"),
            std::string::npos);
  // Sem linhas e sem colunas: uma página válida só com o cabeçalho.
  for (const auto& cols : {COLUNAS, std::vector<Coluna>{}}) {
    const std::string vazio = para_pdf("", cols, {}, true, "", m);
    EXPECT_EQ(apoio::qpdf_check(vazio).status, 0);
    EXPECT_NE(apoio::pdftotext(vazio).find("0 registro(s)"), std::string::npos);
  }
}

// Uma lista larga de contas a receber: dinheiro, datas e documentos saem inteiros no PDF; quem
// encolhe são as colunas de texto, depois o corpo, e o retrato vira paisagem quando precisa.
TEST(Exportacao, PdfNuncaCortaNumerosDatasEDocumentos) {
  // CPF/CNPJ and Documento are declared as plain text yet must come out whole, so the column kind
  // alone cannot decide which columns may be cut.
  const std::vector<Coluna> cols = {
      {"Cliente", "texto"},      {"CPF/CNPJ", "texto"},   {"Documento", "texto"},
      {"Emissão", "data"},       {"Vencimento", "data"},  {"Valor original", "moeda"},
      {"Juros", "moeda"},        {"Multa", "moeda"},      {"Desconto", "moeda"},
      {"Valor a receber", "moeda"}, {"Observação", "texto"}};
  std::vector<Linha> linhas;
  for (int i = 0; i < 40; ++i)
    linhas.push_back({"Supermercado Irmãos Zazid Comércio de Alimentos " + std::to_string(i),
                      i % 2 ? "12.ABC.345/01DE-35" : "11.222.333/0001-81", "NF 000123-" + std::to_string(i),
                      "21/12/2026", "05/01/2027", "R$ 1.234.567,89", "R$ 12.345,67", "R$ 2.469,13",
                      "-R$ 1.000,00", "R$ 1.248.382,69",
                      "Cobrança renegociada em três parcelas com o gerente da loja"});
  struct Caso {
    bool paisagem;
    size_t repeticoes;  // as 11 colunas, uma ou mais vezes lado a lado
  } casos[] = {{true, 1}, {false, 1}, {true, 2}};
  for (const Caso& c : casos) {
    std::vector<Coluna> cs;
    // Each row starts empty and receives the same cells as often as the columns are repeated,
    // which keeps values and headers aligned. Two repetitions give 22 columns.
    std::vector<Linha> ls(linhas.size());
    for (size_t r = 0; r < c.repeticoes; ++r) {
      cs.insert(cs.end(), cols.begin(), cols.end());
      for (size_t i = 0; i < linhas.size(); ++i) ls[i].insert(ls[i].end(), linhas[i].begin(), linhas[i].end());
    }
    const std::string pdf = para_pdf("Contas a Receber", cs, ls, c.paisagem, "", Momento{});
    ASSERT_EQ(apoio::qpdf_check(pdf).status, 0);
    const std::string texto = apoio::pdftotext(pdf);
    // Each value is searched as one continuous string, so a value cut or split in the middle would
    // fail.
    for (const char* inteiro : {"R$ 1.234.567,89", "R$ 12.345,67", "R$ 2.469,13", "-R$ 1.000,00",
                                "R$ 1.248.382,69", "21/12/2026", "05/01/2027", "12.ABC.345/01DE-35",
                                "11.222.333/0001-81", "NF 000123-7"})
      EXPECT_NE(texto.find(inteiro), std::string::npos) << c.repeticoes << " " << inteiro;
    EXPECT_NE(texto.find("..."), std::string::npos);  // o texto longo, esse sim, cortado
    // Retrato que não comporta as 11 colunas vira paisagem.
    EXPECT_NE(apoio::pdfinfo(pdf).find("842 x 595 pts"), std::string::npos) << c.paisagem;
    // Nada sai da área útil.
    for (const auto& w : apoio::palavras(pdf, 1)) {
      EXPECT_GE(w.x0, 31.99) << w.texto;
      EXPECT_LE(w.x1, 842 - 31.99) << w.texto;
    }
  }
  // Uma lista estreita pedida em retrato continua em retrato.
  const std::string estreita = para_pdf("R", {{"Nome", "texto"}, {"Valor", "moeda"}},
                                        {{"Ana", "R$ 1,00"}}, false, "", Momento{});
  EXPECT_NE(apoio::pdfinfo(estreita).find("595 x 842 pts"), std::string::npos);
}

TEST(Exportacao, EscolhaDoFormatoEGravacao) {
  std::vector<Linha> linhas = {{"a", "R$ 1,00"}};
  // The format name is matched regardless of case, here and in the calls below.
  EXPECT_EQ(exportar("CSV", "t", COLUNAS, linhas), para_csv(COLUNAS, linhas));
  // The first bytes identify the format: the PDF header, and below "PK", the signature of a zip
  // package.
  EXPECT_EQ(exportar("Pdf", "t", COLUNAS, linhas).substr(0, 8), "%PDF-1.4");
  EXPECT_EQ(exportar("xlsx", "t", COLUNAS, linhas).substr(0, 2), "PK");
  // try and catch are used because the message matters too; it repeats the format as the caller
  // wrote it. FAIL() catches the case in which nothing is thrown.
  try {
    exportar("Docx", "t", COLUNAS, linhas);
    FAIL();
  } catch (const ExportacaoError& e) {
    EXPECT_STREQ(e.what(), "Formato de exportação desconhecido: Docx");
  }
  try {
    // preparar refuses an empty listing, whereas para_xlsx and para_pdf accept one and produce a
    // valid file.
    preparar("csv", "t", COLUNAS, {});
    FAIL();
  } catch (const ExportacaoError& e) {
    EXPECT_STREQ(e.what(), "Não há nada para exportar nesta listagem.");
  }
  ArquivoExportado a = preparar("XLSX", "Contas a Pagar", COLUNAS, linhas);
  EXPECT_EQ(a.linhas, 1u);
  // No moment is passed in, so the date part of the name is not predictable and just the start and
  // the extension are checked. The extension comes out in lowercase although the format was given
  // as "XLSX".
  EXPECT_EQ(a.nome_sugerido.rfind("contas-a-pagar-", 0), 0u);
  EXPECT_EQ(a.nome_sugerido.substr(a.nome_sugerido.size() - 5), ".xlsx");

}

}  // namespace
}  // namespace quelta::exportacao
