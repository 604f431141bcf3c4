// Desenho do boleto. A "tela" mede como um formulário: origem no canto superior esquerdo e y
// crescendo para baixo; cada y vira o y do PDF como altura da página - y. Todo texto passa por
// um ajuste à sua caixa (corpo reduzido e, no limite, corte com "..."), medido pelas larguras
// AFM da fonte em que é desenhado, para que nada invada a célula vizinha, o QR ou as barras.
#include "core/boleto/pdf.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/boleto/nucleo.hpp"
#include "core/boleto/pdf_escrita.hpp"
#include "core/boleto/qrcode.hpp"

namespace quelta::boleto {

namespace {

constexpr double H = ALTURA_PAGINA;
constexpr double LINHA = 22;          // altura de uma linha da grade
constexpr double COLUNA_DIREITA = 120;
constexpr double ROTULO = 5.5, VALOR = 9;
constexpr double MENOR_ROTULO = 4, MENOR_VALOR = 6.5;
// O valor de uma célula sobe 3 pontos da linha de baixo: com a linha de base sobre a linha da
// grade, as descendentes (g, p, ç) cruzariam a linha da célula de baixo.
constexpr double DESCIDA = 3;

// Padrões I2of5 (E estreito, L largo) por dígito: 1 = largo.
constexpr unsigned char PADRAO_I25[10][5] = {
    {0, 0, 1, 1, 0}, {1, 0, 0, 0, 1}, {0, 1, 0, 0, 1}, {1, 1, 0, 0, 0}, {0, 0, 1, 0, 1},
    {1, 0, 1, 0, 0}, {0, 1, 1, 0, 0}, {0, 0, 0, 1, 1}, {1, 0, 0, 1, 0}, {0, 1, 0, 1, 0}};

std::string aparar(std::string s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

std::string texto_data(const std::optional<DataOuInstante>& d) {
  if (!d) return {};
  Data data = std::holds_alternative<Data>(*d) ? std::get<Data>(*d) : std::get<Instante>(*d).data();
  char b[16];
  std::snprintf(b, sizeof b, "%02d/%02d/%04d", data.dia(), data.mes(), data.ano());
  return b;
}

// Superfície de desenho em coordenadas de formulário.
class Tela {
 public:
  // Texto com o topo em y; `ajuste` já traz o corpo e os bytes que cabem na caixa.
  void texto(double x, double y, const TextoAjustado& t, Fonte f) {
    f_.texto(x, H - y - t.tamanho, t.tamanho, f, t.winansi);
  }
  // Texto que cabe em `largura` a partir de x (ou terminando em x + largura, alinhado à direita).
  // Reduzido, o texto mantém a linha de base do corpo pedido.
  void texto_na_caixa(double x, double y, double largura, std::string_view utf8, double corpo,
                      double minimo, Fonte f, bool direita = false) {
    if (utf8.empty() || largura <= 0) return;
    TextoAjustado t = ajustar(utf8, largura, corpo, minimo, f);
    double tx = direita ? x + largura - t.largura : x;
    texto(tx, y + (corpo - t.tamanho), t, f);
  }
  void linha(double x1, double y1, double x2, double y2, double w = 0.6) {
    f_.linha(x1, H - y1, x2, H - y2, w);
  }
  void retangulo(double x, double y, double w, double h) { f_.retangulo(x, H - (y + h), w, h); }
  void tracejada(double x1, double x2, double y) { f_.linha_tracejada(x1, x2, H - y); }
  Fluxo& fluxo() { return f_; }
  std::string tirar() { return f_.tirar(); }

 private:
  Fluxo f_;
};

void rotulo(Tela& t, double x, double y, double w, std::string_view texto) {
  t.texto_na_caixa(x + 2, y + 1, w - 4, texto, ROTULO, MENOR_ROTULO, Fonte::REGULAR);
}

// Célula da grade: linha no topo, rótulo pequeno, valor em 9 (à esquerda ou à direita).
void campo(Tela& t, double x, double y, double w, double h, std::string_view titulo,
           std::string_view valor, bool direita = false, bool negrito = false) {
  t.linha(x, y, x + w, y);
  rotulo(t, x, y, w, titulo);
  t.texto_na_caixa(x + 3, y + h - 9 - DESCIDA, w - 6, valor, VALOR, MENOR_VALOR,
                   negrito ? Fonte::NEGRITO : Fonte::REGULAR, direita);
}

// Célula da coluna da direita: a mesma célula com a linha vertical à esquerda.
void campo_direita(Tela& t, double c, double y, std::string_view titulo, std::string_view valor,
                   bool negrito = false) {
  campo(t, c, y, COLUNA_DIREITA, LINHA, titulo, valor, true, negrito);
  t.linha(c, y, c, y + LINHA);
}

// Células lado a lado numa linha da grade, da esquerda para a direita, com o fio vertical
// entre uma e outra (a primeira encosta na borda da ficha e não tem fio).
struct Celula {
  double largura;
  std::string_view rotulo;
  std::string valor;
};

void linha_de_campos(Tela& t, double x, double y, std::initializer_list<Celula> celulas) {
  double cx = x;
  bool primeira = true;
  for (const Celula& e : celulas) {
    campo(t, cx, y, e.largura, LINHA, e.rotulo, e.valor);
    if (!primeira) t.linha(cx, y, cx, y + LINHA);
    primeira = false;
    cx += e.largura;
  }
}

// Nome seguido do documento: se não couber, o nome é cortado e o documento fica inteiro.
void nome_e_documento(Tela& t, double x, double y, double w, const std::string& nome,
                      const std::string& documento, double corpo, double minimo) {
  std::string junto = aparar(nome + "   " + documento);
  TextoAjustado a = ajustar(junto, w, corpo, minimo);
  std::string doc = aparar(documento);
  if (a.winansi.size() >= 3 && a.winansi.compare(a.winansi.size() - 3, 3, "...") == 0 &&
      !doc.empty() && !aparar(nome).empty()) {
    std::string d = para_winansi("   " + doc);
    double ld = largura_winansi(d, minimo);
    if (ld < w) {
      a.winansi = cortar_winansi(para_winansi(aparar(nome)), w - ld, minimo) + d;
      a.largura = largura_winansi(a.winansi, minimo);
    }
  }
  t.texto(x, y + (corpo - a.tamanho), a, Fonte::REGULAR);
}

// O QR do Pix no quadro de instruções. A zona de silêncio de quatro módulos em volta do símbolo
// fica livre: ela cabe entre o topo do quadro e a linha da coluna da direita, e a legenda vai
// abaixo dela. Por isso o módulo é o menor entre 24 mm ÷ lado (o QR no tamanho de sempre) e o que
// faz símbolo + zona + legenda caberem na altura do quadro; códigos curtos saem um pouco menores.
// Devolve a borda esquerda da zona de silêncio (onde as instruções têm de parar), ou c sem QR.
double desenhar_qr(Tela& t, std::string_view payload, double c, double y, double altura) {
  MatrizQr m;
  try {
    m = gerar(payload);
  } catch (const ValorInvalidoError&) {
    return c;  // não codifica: o boleto continua pagável pelas barras
  }
  const int n = m.tamanho;
  if (n <= 0) return c;
  constexpr double LEGENDA = 6;
  const double modulo = std::min(LADO_QR / n, (altura - 2 - LEGENDA - 1.5) / (n + 8));
  const double lado = modulo * n;
  const double zona = 4 * modulo;
  const double qx = c - 1 - zona - lado;
  const double qy = y + 1 + zona;
  // Em unidades de módulo, com a origem no canto inferior esquerdo do símbolo: os retângulos de
  // linhas vizinhas encostam exatamente, sem frestas de arredondamento.
  Fluxo& f = t.fluxo();
  f.cor(0, 0, 0);
  char buf[160];
  std::snprintf(buf, sizeof buf, "q %.6f 0 0 %.6f %.4f %.4f cm", modulo, modulo, qx,
                H - (qy + lado));
  f.bruto(buf);
  for (int linha = 0; linha < n; ++linha) {
    for (int col = 0; col < n;) {
      if (!m.escuro(col, linha)) {
        ++col;
        continue;
      }
      int ini = col;
      while (col < n && m.escuro(col, linha)) ++col;
      std::snprintf(buf, sizeof buf, "%d %d %d 1 re f", ini, n - 1 - linha, col - ini);
      f.bruto(buf);
    }
  }
  f.bruto("Q");
  t.texto_na_caixa(qx, qy + lado + zona + 0.5, lado + zona, "Pague com Pix", LEGENDA, 4,
                   Fonte::REGULAR);
  return qx - zona;
}

// Faixa do cabeçalho: título acima, nome do banco, código com DV e linha digitável.
void cabecalho(Tela& t, double x, double y, double w, std::string_view titulo,
               const DadosBoleto& d) {
  // O título fica inteiro acima da faixa (linha de base 1 ponto acima dela), sem encostar no
  // nome do banco.
  t.texto_na_caixa(x, y - 7, w, titulo, 6, 4, Fonte::REGULAR);
  t.linha(x, y + 16, x + w, y + 16, 1.2);
  t.texto_na_caixa(x + 2, y + 1, 114, d.banco_nome, 11, 7, Fonte::NEGRITO);
  t.linha(x + 118, y, x + 118, y + 16);
  t.linha(x + 178, y, x + 178, y + 16);
  t.texto_na_caixa(x + 126, y + 1, 178 - 126 - 2, codigo_banco_com_dv(d.banco_codigo), 12, 7,
                   Fonte::NEGRITO);
  t.texto_na_caixa(x + 180, y + 1, w - 182, d.linha_digitavel, 10.5, 6, Fonte::NEGRITO, true);
}

// A grade do recibo ou da ficha; devolve o y do fim (y + 224).
double ficha(Tela& t, double x, double y, double w, bool compensacao, const DadosBoleto& d) {
  const double c = x + w - COLUNA_DIREITA;
  const double esquerda = w - COLUNA_DIREITA;
  cabecalho(t, x, y, w, compensacao ? "Ficha de Compensação" : "Recibo do Pagador", d);
  y += 16;

  campo(t, x, y, esquerda, LINHA, "Local de pagamento", d.local_pagamento);
  campo_direita(t, c, y, "Vencimento", texto_data(d.vencimento), true);
  y += LINHA;

  t.linha(x, y, c, y);
  rotulo(t, x, y, esquerda, "Beneficiário");
  nome_e_documento(t, x + 3, y + LINHA - 9 - DESCIDA, esquerda - 6, d.beneficiario,
                   d.beneficiario_documento, VALOR, MENOR_VALOR);
  campo_direita(t, c, y, "Agência / Código do beneficiário", d.agencia_codigo);
  y += LINHA;

  linha_de_campos(t, x, y,
                  {{70, "Data do documento", texto_data(d.data_documento)},
                   {90, "Nº do documento", d.numero_documento},
                   {55, "Espécie doc.", d.especie_documento},
                   {40, "Aceite", d.aceite},
                   {75, "Data processamento", texto_data(d.data_processamento)},
                   {esquerda - 330, "Uso do banco", ""}});
  campo_direita(t, c, y, "Nosso número", d.nosso_numero);
  y += LINHA;

  linha_de_campos(t, x, y,
                  {{70, "Carteira", d.carteira},
                   {90, "Espécie", d.especie_moeda},
                   {55, "Quantidade", ""},
                   {115, "xValor", ""},
                   {esquerda - 330, "", ""}});
  campo_direita(t, c, y, "(=) Valor do documento", detail::dinheiro(d.valor), true);
  y += LINHA;

  // Quadro de instruções (88 pontos) com o QR, se houver, encostado na coluna da direita.
  constexpr double QUADRO = 88;
  t.linha(x, y, c, y);
  double limite = c - 3;
  if (compensacao && !d.pix_payload.empty()) limite = desenhar_qr(t, d.pix_payload, c, y, QUADRO) - 3;
  rotulo(t, x, y, limite - x + 2, "Instruções (texto de responsabilidade do beneficiário)");
  for (size_t k = 0; k < d.instrucoes.size() && k < 5; ++k)
    t.texto_na_caixa(x + 4, y + 12 + 11 * static_cast<double>(k), limite - (x + 4),
                     d.instrucoes[k], 8, 6.5, Fonte::REGULAR);
  campo_direita(t, c, y, "(-) Desconto / Abatimento", detail::dinheiro(d.desconto));
  campo_direita(t, c, y + LINHA, "(+) Juros / Multa", detail::dinheiro(d.mora_multa));
  campo_direita(t, c, y + 2 * LINHA, "(=) Valor cobrado", "");
  t.linha(c, y + 3 * LINHA, c, y + QUADRO);
  y += QUADRO;

  // Pagador: nome como valor de célula de 22 pontos, e a segunda linha menor.
  t.linha(x, y, x + w, y);
  rotulo(t, x, y, w, "Pagador");
  t.texto_na_caixa(x + 3, y + 13 - DESCIDA, w - 6, d.pagador, VALOR, MENOR_VALOR, Fonte::REGULAR);
  t.texto_na_caixa(x + 3, y + 22, w - 6, aparar(d.pagador_documento + "   " + d.pagador_endereco),
                   7.5, 6, Fonte::REGULAR);
  y += 32;
  t.linha(x, y, x + w, y);
  return y;
}

}  // namespace

std::vector<Barra> barras_i25(std::string_view texto) {
  const std::string d = apenas_digitos(texto);
  if (d.size() % 2 != 0)
    throw LayoutError("Interleaved 2 of 5 exige quantidade par de dígitos; vieram " +
                      std::to_string(d.size()) + ".");
  const double e = MODULO_ESTREITO, l = MODULO_ESTREITO * FATOR_LARGA;
  std::vector<Barra> barras;
  barras.reserve(2 + d.size() * 5 / 2 + 2);
  double pos = 0;
  auto barra = [&](double w) {
    barras.push_back({pos, w});
    pos += w;
  };
  auto espaco = [&](double w) { pos += w; };
  barra(e);
  espaco(e);
  barra(e);
  espaco(e);
  for (size_t i = 0; i < d.size(); i += 2) {
    const unsigned char* b = PADRAO_I25[d[i] - '0'];
    const unsigned char* s = PADRAO_I25[d[i + 1] - '0'];
    for (int k = 0; k < 5; ++k) {
      barra(b[k] ? l : e);
      espaco(s[k] ? l : e);
    }
  }
  barra(l);
  espaco(e);
  barra(e);
  return barras;
}

double largura_barras(std::string_view texto) {
  const size_t n = apenas_digitos(texto).size();
  if (n % 2 != 0) barras_i25(texto);  // mesma recusa
  // Início 4 estreitos, 2 largos e 3 estreitos por dígito, fim largo + 2 estreitos.
  return MODULO_ESTREITO * (4 + static_cast<double>(n) * (2 * FATOR_LARGA + 3) + FATOR_LARGA + 2);
}

std::string codigo_banco_com_dv(std::string_view codigo) {
  std::string d = apenas_digitos(codigo).substr(0, 3);
  d.insert(0, 3 - d.size(), '0');
  return d + "-" + modulo11(d);
}

namespace detail {

std::string dinheiro(const std::optional<Decimal>& valor) {
  return valor ? dinheiro_br(*valor) : std::string();
}

void conferir_com_barras(const DadosBoleto& d, const std::string& digitos) {
  // O que o pagador lê e o que o banco cobra têm de ser o mesmo boleto: valor, vencimento e
  // banco impressos que contradizem os 44 dígitos fariam pagar outro valor, noutra data, ou
  // mandariam o pagador a outro banco.
  if (d.valor.sinal() < 0) throw LayoutError("O valor do boleto não pode ser negativo.");
  // Campo de valor zerado é o boleto sem valor no código (o valor é informado no pagamento).
  const int64_t centavos_barras = std::stoll(digitos.substr(9, 10));
  const Decimal impresso = d.valor.quantizar(2, Arredondamento::HALF_EVEN);
  if (centavos_barras != 0 && impresso.coeficiente() != centavos_barras)
    throw LayoutError("O valor do boleto (R$ " + dinheiro(d.valor) +
                      ") não corresponde ao código de barras.");
  // Fator "0000": boleto sem vencimento no código.
  const int fator_barras = std::stoi(digitos.substr(5, 4));
  if (fator_barras != 0) {
    const int fator = std::visit([](const auto& v) { return fator_vencimento(v); }, d.vencimento);
    if (fator != fator_barras)
      throw LayoutError("O vencimento do boleto (" + texto_data(d.vencimento) +
                        ") não corresponde ao código de barras.");
  }
  const std::string banco = apenas_digitos(d.banco_codigo).substr(0, 3);
  if (banco != digitos.substr(0, 3))
    throw LayoutError("O banco do boleto (" + d.banco_codigo + ") não corresponde ao código de barras.");
}

std::string conteudo_pagina(const DadosBoleto& entrada) {
  const std::vector<Barra> barras = barras_i25(entrada.codigo_barras);
  // Um boleto impresso com barras que o banco não lê, ou com a linha digitável de outro boleto,
  // seria cobrado errado ou não seria pago: recusa antes de desenhar.
  const std::string digitos = apenas_digitos(entrada.codigo_barras);
  if (digitos.size() != 44 || !conferir(digitos))
    throw LayoutError("O código de barras do boleto não confere: são 44 dígitos com o DV geral "
                      "certo; vieram " + std::to_string(digitos.size()) + " dígitos.");
  conferir_com_barras(entrada, digitos);
  DadosBoleto d = entrada;
  const std::string linha = linha_digitavel(digitos);
  if (d.linha_digitavel.empty()) {
    d.linha_digitavel = linha;
  } else if (apenas_digitos(d.linha_digitavel) != apenas_digitos(linha)) {
    throw LayoutError("A linha digitável não corresponde ao código de barras do boleto.");
  }
  Tela t;
  t.fluxo().reservar(16384);
  double y = 18 * PONTOS_POR_MM;
  y = ficha(t, MARGEM, y, LARGURA_UTIL, false, d);
  y += 18;
  t.texto_na_caixa(MARGEM, y - 9, LARGURA_UTIL, "Corte na linha pontilhada", 6, 6, Fonte::REGULAR);
  t.tracejada(MARGEM, MARGEM + LARGURA_UTIL, y);
  y = ficha(t, MARGEM, y + 16, LARGURA_UTIL, true, d);
  y += 14;
  t.fluxo().cor(0, 0, 0);
  for (const Barra& b : barras) t.retangulo(MARGEM + b.deslocamento, y, b.largura, ALTURA_BARRAS);
  return t.tirar();
}

}  // namespace detail

std::string gerar(const DadosBoleto& dados) {
  return montar_pdf({detail::conteudo_pagina(dados)}, LARGURA_PAGINA, ALTURA_PAGINA);
}

std::string gerar_varios(const std::vector<DadosBoleto>& lote) {
  if (lote.empty()) throw LayoutError("Nenhum boleto para imprimir.");
  std::vector<std::string> paginas;
  paginas.reserve(lote.size());
  for (const DadosBoleto& d : lote) paginas.push_back(detail::conteudo_pagina(d));
  return montar_pdf(paginas, LARGURA_PAGINA, ALTURA_PAGINA);
}

}  // namespace quelta::boleto
