// Codificador de QR. Juízes de fora: zbarimg lê a imagem do símbolo e devolve os bytes; a
// libqrencode, com a mesma versão e a mesma máscara, tem que dar a mesma matriz módulo a módulo.
// A escolha da máscara tem juiz próprio (uma pontuação escrita aqui da forma mais direta),
// porque cada codificador pontua as máscaras do seu jeito.
#include "core/boleto/qrcode.hpp"

#include <gtest/gtest.h>
#include <qrencode.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/apoio/processo.hpp"

namespace quelta::boleto {
namespace {

// --- imagem PNG mínima (cinza, 8 bits) com zona de silêncio, para o zbarimg ---

void anexar_u32(std::string& s, uint32_t v) {
  for (int k = 3; k >= 0; --k) s.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

void anexar_bloco(std::string& png, const char* tipo, const std::string& dados) {
  anexar_u32(png, static_cast<uint32_t>(dados.size()));
  std::string corpo = std::string(tipo, 4) + dados;
  png += corpo;
  anexar_u32(png, static_cast<uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(corpo.data()), corpo.size())));
}

std::string png_do_simbolo(const MatrizQr& m, int escala = 4, int silencio = 4) {
  const int lado = (m.tamanho + 2 * silencio) * escala;
  std::string bruto;
  for (int y = 0; y < lado; ++y) {
    bruto.push_back(0);  // filtro "nenhum"
    for (int x = 0; x < lado; ++x) {
      const int mx = x / escala - silencio, my = y / escala - silencio;
      const bool e = mx >= 0 && my >= 0 && mx < m.tamanho && my < m.tamanho && m.escuro(mx, my);
      bruto.push_back(e ? 0 : static_cast<char>(255));
    }
  }
  uLongf tamanho = compressBound(bruto.size());
  std::string comprimido(tamanho, '\0');
  compress(reinterpret_cast<Bytef*>(comprimido.data()), &tamanho,
           reinterpret_cast<const Bytef*>(bruto.data()), bruto.size());
  comprimido.resize(tamanho);
  std::string ihdr;
  anexar_u32(ihdr, static_cast<uint32_t>(lado));
  anexar_u32(ihdr, static_cast<uint32_t>(lado));
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  anexar_bloco(png, "IHDR", ihdr);
  anexar_bloco(png, "IDAT", comprimido);
  anexar_bloco(png, "IEND", "");
  return png;
}

// O que o zbarimg lê do símbolo, byte a byte (-Sbinary: sem adivinhar a codificação).
std::string ler_com_zbarimg(const MatrizQr& m) {
  const auto caminho = std::filesystem::temp_directory_path() /
                       ("qrcode_teste_" + std::to_string(getpid()) + ".png");
  {
    std::ofstream f(caminho, std::ios::binary);
    f << png_do_simbolo(m);
  }
  int status = 0;
  std::string lido = apoio::executar(
      "zbarimg --raw -q -Sbinary " + apoio::aspas_shell(caminho.string()) + " 2>/dev/null",
      &status);
  std::filesystem::remove(caminho);
  return lido;
}

std::string repetir_ate(std::string_view base, size_t n) {
  std::string s;
  while (s.size() < n) s += base;
  s.resize(n);
  return s;
}

// Payload Pix típico de boleto híbrido (130 bytes depois de cortado).
const std::string PIX =
    "00020101021226930014br.gov.bcb.pix2571qrcodes-pix.banco.example.com.br/v2/"
    "cobv/7d9f0335-8dcc-4054-9bf9-0dbd61d36906520400005303986540515000"
    "5802BR5913Fulano de Tal6008BRASILIA62070503***6304ABCD";

TEST(QrCode, VersaoPelaQuantidadeDeBytes) {
  // Maiores conteúdos por versão: o máximo cabe, um byte a mais pula para a próxima.
  const int maximos[] = {14, 26, 42, 62, 84, 106, 122, 152, 180, 213, 251, 287, 331, 362, 412};
  for (int v = 1; v <= 15; ++v) {
    EXPECT_EQ(menor_versao(maximos[v - 1]), v);
    if (v < 15) {
      EXPECT_EQ(menor_versao(maximos[v - 1] + 1), v + 1);
    }
  }
  EXPECT_EQ(menor_versao(130), 8);
  EXPECT_EQ(gerar(std::string(14, 'a')).tamanho, 21);
  EXPECT_EQ(gerar(std::string(15, 'a')).tamanho, 25);
  EXPECT_EQ(gerar(std::string(130, 'a')).tamanho, 49);
  EXPECT_EQ(gerar(std::string(412, 'a')).tamanho, 77);
  // Conta bytes UTF-8, não caracteres: 7 "ç" são 14 bytes, 8 são 16.
  EXPECT_EQ(gerar(repetir_ate("ç", 14)).versao, 1);
  EXPECT_EQ(gerar(repetir_ate("ç", 16)).versao, 2);
}

TEST(QrCode, RecusaVazioEGrandeDemais) {
  try {
    gerar("");
    FAIL();
  } catch (const QrError& e) {
    EXPECT_STREQ(e.what(), "Nada para codificar.");
  }
  try {
    gerar(std::string(413, 'x'));
    FAIL();
  } catch (const QrError& e) {
    EXPECT_STREQ(e.what(),
                 "Conteúdo de 413 bytes é maior que o suportado (415 bytes, versão 15 nível M).");
  }
  EXPECT_THROW(menor_versao(413), ValorInvalidoError);  // QrError é um erro de valor inválido
  EXPECT_THROW(detail::gerar_com_mascara("a", 8), QrError);
}

TEST(QrCode, CampoDeGaloisConfereComMultiplicacaoBitABit) {
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      // Produto sem vai-um, reduzido por x^8 + x^4 + x^3 + x^2 + 1.
      int p = 0, x = a;
      for (int k = 0; k < 8; ++k) {
        if ((b >> k) & 1) p ^= x;
        x <<= 1;
        if (x & 0x100) x ^= 0x11D;
      }
      ASSERT_EQ(detail::gf_multiplicar(static_cast<uint8_t>(a), static_cast<uint8_t>(b)), p)
          << a << " x " << b;
    }
  EXPECT_EQ(detail::gf_exp(8), 29);  // 2^8 = 256 ^ 285
  EXPECT_EQ(detail::gf_log(29), 8);
  EXPECT_EQ(detail::gf_exp(255), 1);
}

TEST(QrCode, PolinomioGeradorECorrecao) {
  // Grau 10, como a norma lista para 10 palavras de correção (expoentes de α).
  const std::vector<uint8_t> g = polinomio_gerador(10);
  ASSERT_EQ(g.size(), 11u);
  const int esperados[] = {0, 251, 67, 46, 61, 118, 70, 64, 94, 32, 45};
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(detail::gf_log(g[i]), esperados[i]) << i;

  // Exemplo clássico de versão 1-M ("HELLO WORLD" alfanumérico): 16 palavras de dados e as 10
  // de correção publicadas.
  const std::vector<uint8_t> dados = {32, 91, 11, 120, 209, 114, 220, 77,
                                      67, 64, 236, 17, 236, 17, 236, 17};
  EXPECT_EQ(correcao(dados, 10),
            (std::vector<uint8_t>{196, 35, 39, 119, 235, 215, 231, 226, 93, 23}));

  // Dados seguidos da correção formam um múltiplo do gerador: o valor em cada raiz α^i é zero.
  std::vector<uint8_t> bloco(dados);
  const auto ec = correcao(dados, 22);
  bloco.insert(bloco.end(), ec.begin(), ec.end());
  for (int i = 0; i < 22; ++i) {
    uint8_t valor = 0;
    for (uint8_t c : bloco) valor = detail::gf_multiplicar(valor, detail::gf_exp(i)) ^ c;
    EXPECT_EQ(valor, 0) << "raiz " << i;
  }
  EXPECT_THROW(polinomio_gerador(0), QrError);
}

// Bits de formato lidos de uma das duas cópias, já sem a máscara 101010000010010.
int formato_lido(const MatrizQr& m, bool segunda_copia) {
  const int n = m.tamanho;
  auto e = [&](int linha, int coluna) { return m.escuro(coluna, linha) ? 1 : 0; };
  int f = 0;
  if (!segunda_copia) {
    for (int k = 14; k >= 9; --k) f |= e(8, 14 - k) << k;
    f |= e(8, 7) << 8 | e(8, 8) << 7 | e(7, 8) << 6;
    for (int k = 5; k >= 0; --k) f |= e(k, 8) << k;
  } else {
    for (int k = 14; k >= 8; --k) f |= e(n - 15 + k, 8) << k;
    for (int k = 7; k >= 0; --k) f |= e(8, n - 1 - k) << k;
  }
  return f ^ 0x5412;
}

TEST(QrCode, FormatoNasDuasCopiasDizNivelMEAMascara) {
  for (size_t n : {5u, 40u, 130u, 300u}) {
    const MatrizQr m = gerar(repetir_ate("pix ", n));
    for (bool segunda : {false, true}) {
      const int f = formato_lido(m, segunda);
      EXPECT_EQ(f >> 13, 0) << "nível M";
      EXPECT_EQ((f >> 10) & 7, m.mascara);
      int resto = f;  // código BCH: o resto pelo gerador 10100110111 é zero
      for (int k = 14; k >= 10; --k)
        if ((resto >> k) & 1) resto ^= 0x537 << (k - 10);
      EXPECT_EQ(resto, 0);
    }
    EXPECT_TRUE(m.escuro(8, m.tamanho - 8)) << "módulo escuro";
  }
}

TEST(QrCode, ZbarimgLeExatamenteOsBytesCodificados) {
  std::vector<std::string> conteudos = {"A", PIX.substr(0, 130), PIX,
                                        "Olá, São João — ação nº 5 (€ 10,00) 日本語 ✓"};
  for (size_t n : {14u, 15u, 26u, 27u, 42u, 62u, 84u, 106u, 122u, 152u, 153u, 180u, 212u, 213u,
                   251u, 287u, 331u, 362u, 400u, 412u})
    conteudos.push_back(repetir_ate(PIX, n));
  conteudos.push_back(repetir_ate("Pagamento à vista — João ", 410));  // UTF-8 perto do limite
  for (const std::string& c : conteudos) {
    const MatrizQr m = gerar(c);
    EXPECT_EQ(ler_com_zbarimg(m), c) << c.size() << " bytes, versão " << m.versao;
  }
}

TEST(QrCode, MatrizIgualADaLibqrencodeComAMesmaMascara) {
  std::mt19937 gerador(20261220);
  for (int n = 1; n <= 412; ++n) {
    // Texto, texto acentuado e bytes quaisquer (até o zero), alternando.
    std::string c;
    if (n % 3 == 0) {
      c = repetir_ate(PIX, static_cast<size_t>(n));
    } else if (n % 3 == 1) {
      c = repetir_ate("São Paulo ção ", static_cast<size_t>(n));
    } else {
      for (int k = 0; k < n; ++k) c.push_back(static_cast<char>(gerador() & 0xFF));
    }
    const MatrizQr nossa = gerar(c);
    QRcode* par = QRcode_encodeData(n, reinterpret_cast<const unsigned char*>(c.data()),
                                    nossa.versao, QR_ECLEVEL_M);
    ASSERT_NE(par, nullptr);
    ASSERT_EQ(par->version, nossa.versao) << n;
    ASSERT_EQ(par->width, nossa.tamanho);
    MatrizQr dele{par->width, par->version, 0, {}};
    for (int k = 0; k < par->width * par->width; ++k) dele.modulos.push_back(par->data[k] & 1);
    QRcode_free(par);
    const int f = formato_lido(dele, false);
    ASSERT_EQ(f >> 13, 0);
    const MatrizQr imposta = detail::gerar_com_mascara(c, (f >> 10) & 7);
    EXPECT_EQ(imposta.modulos, dele.modulos) << n << " bytes, máscara " << ((f >> 10) & 7);
  }
}

// --- escolha da máscara ---

// Pontuação escrita da forma mais direta, módulo a módulo, para julgar a rápida.
int penalidade_direta(const MatrizQr& m) {
  const int n = m.tamanho;
  auto e = [&](int i, int j, bool coluna) { return coluna ? m.escuro(i, j) : m.escuro(j, i); };
  int total = 0;
  for (bool coluna : {false, true}) {
    for (int i = 0; i < n; ++i) {
      int corrida = 1;
      for (int j = 1; j <= n; ++j) {
        if (j < n && e(i, j, coluna) == e(i, j - 1, coluna)) {
          ++corrida;
        } else {
          if (corrida >= 5) total += 3 + (corrida - 5);
          corrida = 1;
        }
      }
      static const int A[11] = {1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0};
      static const int B[11] = {0, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1};
      for (int j = 0; j + 11 <= n; ++j) {
        bool a = true, b = true;
        for (int k = 0; k < 11; ++k) {
          a = a && e(i, j + k, coluna) == (A[k] == 1);
          b = b && e(i, j + k, coluna) == (B[k] == 1);
        }
        total += 40 * (a + b);
      }
    }
  }
  int escuros = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      escuros += m.escuro(j, i);
      if (i + 1 < n && j + 1 < n && m.escuro(j, i) == m.escuro(j + 1, i) &&
          m.escuro(j, i) == m.escuro(j, i + 1) && m.escuro(j, i) == m.escuro(j + 1, i + 1))
        total += 3;
    }
  const int p = 100 * escuros / (n * n);
  return total + 10 * (std::abs(p - 50) / 5);
}

MatrizQr quadrada(int n, auto escuro) {
  MatrizQr m{n, 0, 0, std::vector<uint8_t>(static_cast<size_t>(n) * n)};
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m.modulos[static_cast<size_t>(i) * n + j] = escuro(i, j) ? 1 : 0;
  return m;
}

TEST(QrCode, PenalidadeEmMatrizesContadasAMao) {
  // Tudo claro (ou tudo escuro), 21 × 21: 42 corridas de 21 valem 19 cada; 400 quadrados de
  // 2 × 2; proporção 0 % (ou 100 %) vale 100.
  EXPECT_EQ(detail::penalidade(quadrada(21, [](int, int) { return false; })), 42 * 19 + 1200 + 100);
  EXPECT_EQ(detail::penalidade(quadrada(21, [](int, int) { return true; })), 42 * 19 + 1200 + 100);
  // Xadrez: nada a penalizar (221 de 441 escuros, 50 %).
  auto xadrez = [](int i, int j) { return (i + j) % 2 == 0; };
  EXPECT_EQ(detail::penalidade(quadrada(21, xadrez)), 0);
  // Xadrez com 1011101 0000 no começo da linha 10: uma janela (40) e, como a coluna 11 da
  // linha é clara, uma corrida de 5 claros (3). 220 escuros: 49 %, nada na regra 4.
  const int linha10[11] = {1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0};
  auto com_padrao = [&](int i, int j) { return i == 10 && j < 11 ? linha10[j] == 1 : xadrez(i, j); };
  EXPECT_EQ(detail::penalidade(quadrada(21, com_padrao)), 43);
  // A mesma linha escrita numa coluna (matriz transposta) vale o mesmo.
  EXPECT_EQ(detail::penalidade(quadrada(21, [&](int i, int j) { return com_padrao(j, i); })), 43);
  // Padrão encostado na borda direita, no sentido 0000 1011101: a janela é a última inteira.
  auto na_borda = [&](int i, int j) {
    return i == 10 && j >= 10 ? linha10[20 - j] == 1 : xadrez(i, j);
  };
  EXPECT_EQ(detail::penalidade(quadrada(21, na_borda)), penalidade_direta(quadrada(21, na_borda)));
  EXPECT_GE(detail::penalidade(quadrada(21, na_borda)), 40);
}

TEST(QrCode, PenalidadeRapidaIgualADireta) {
  std::mt19937 gerador(7);
  // Matrizes aleatórias de vários lados, com densidades diferentes.
  for (int rodada = 0; rodada < 200; ++rodada) {
    const int n = 5 + static_cast<int>(gerador() % 73);
    const unsigned limiar = gerador() % 100;
    const MatrizQr m = quadrada(n, [&](int, int) { return gerador() % 100 < limiar; });
    ASSERT_EQ(detail::penalidade(m), penalidade_direta(m)) << "lado " << n;
  }
}

// Penalidades das oito máscaras, pela pontuação direta.
std::vector<int> penalidades(const std::string& c) {
  std::vector<int> p;
  for (int mascara = 0; mascara < 8; ++mascara)
    p.push_back(penalidade_direta(detail::gerar_com_mascara(c, mascara)));
  return p;
}

TEST(QrCode, EscolheAMascaraDeMenorPenalidade) {
  for (int n = 1; n <= 412; n += 3) {
    const std::string c = repetir_ate(PIX, static_cast<size_t>(n));
    const std::vector<int> p = penalidades(c);
    const int melhor = static_cast<int>(std::min_element(p.begin(), p.end()) - p.begin());
    const MatrizQr m = gerar(c);
    ASSERT_EQ(m.mascara, melhor) << n << " bytes";
    EXPECT_EQ(m.modulos, detail::gerar_com_mascara(c, melhor).modulos);
  }
}

TEST(QrCode, EmpateNaPenalidadeFicaComAMascaraDeNumeroMenor) {
  // Conteúdos em que duas máscaras empatam no mínimo (achados por busca, conferidos aqui).
  const struct {
    const char* conteudo;
    int primeira, segunda;
  } casos[] = {{"pix:380", 4, 5}, {"pix:520", 2, 4}, {"pix:548", 1, 2}, {"pix:69", 0, 2}};
  for (const auto& caso : casos) {
    const std::vector<int> p = penalidades(caso.conteudo);
    const int minimo = *std::min_element(p.begin(), p.end());
    ASSERT_EQ(p[caso.primeira], minimo) << caso.conteudo;
    ASSERT_EQ(p[caso.segunda], minimo) << caso.conteudo;
    EXPECT_EQ(gerar(caso.conteudo).mascara, caso.primeira) << caso.conteudo;
  }
}

}  // namespace
}  // namespace quelta::boleto

namespace {

using namespace quelta::boleto;

// Entradas fora do que um bloco ou um símbolo comporta: recusadas com QrError, sem ler ou
// escrever fora dos buffers (ASan/UBSan dos alvos de fuzz pegam o resto).
TEST(QrLimites, EntradasForaDaFaixaSaoRecusadas) {
  const std::vector<uint8_t> grande(300, 7), cabe(200, 7);
  const std::pair<std::vector<uint8_t>, int> blocos[] = {{grande, 10}, {std::vector<uint8_t>(246, 1), 10}};
  for (const auto& [dados, n] : blocos) EXPECT_THROW(correcao(dados, n), QrError) << dados.size() << "+" << n;
  EXPECT_EQ(correcao(std::vector<uint8_t>(245, 1), 10).size(), 10u);
  EXPECT_EQ(correcao(cabe, 30).size(), 30u);
  for (int n : {0, -1, 65}) EXPECT_THROW(correcao(cabe, n), QrError) << n;

  // Expoentes negativos e grandes caem no mesmo ciclo de 255.
  const std::pair<int, int> expoentes[] = {{-1, 254}, {-255, 0}, {-256, 254}, {510, 0}, {INT32_MIN, 127}};
  for (auto [e, equivalente] : expoentes) EXPECT_EQ(detail::gf_exp(e), detail::gf_exp(equivalente)) << e;
  EXPECT_EQ(detail::gf_multiplicar(detail::gf_exp(-1), 2), 1);

  // Um texto de 4 GiB + 5 bytes (só o tamanho é olhado: nada dele é lido) não vira um de 5.
  const char pouco[8] = "abcdefg";
  EXPECT_THROW(gerar(std::string_view(pouco, (size_t{1} << 32) + 5)), QrError);
  EXPECT_THROW(gerar(std::string(416, 'a')), QrError);
}

}  // namespace
